/*
 * Sets the ticks of a cross-section plot from the data it shows. Both axes start with value_range,
 * which reduces an array to its minimum, maximum and NaN count. The horizontal range picks a
 * spacing in degrees, and the ticks fall on multiples of it that enclose the data. The vertical
 * axis takes the standard levels inside the range when the level type is pressure, and evenly
 * stepped values otherwise.
 */
#include "section_ticks.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "field_range.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/text.hpp"

namespace plixa::style {
namespace {

// Standard pressure levels (hPa), top of the plot last.
const std::array<int, 10> kMajorPressureLevels = {1000, 850, 700, 500, 300, 200, 100, 50, 10, 1};
// Repeats each major level and adds levels between them; keep it a superset when changing either
// list.
const std::array<int, 19> kMinorPressureLevels = {1000, 925, 850, 700, 600, 500, 400, 300, 250, 200,
                                                  150,  100, 70,  50,  30,  20,  10,  5,   1};

struct Spacing {
    int major, minor;
};

// Wider boxes get coarser ticks so the labels stay readable.
Spacing horizontal_spacing(bool latitude, double span) {
    // The comparisons are strict, so a latitude span of exactly 90 gets 15 and 5, not 30 and 10.
    // Any coordinate type other than "lat" is spaced as longitude.
    if (latitude) {
        if (span > 90) return {30, 10};
        if (span > 45) return {15, 5};
        return {10, 2};
    }
    if (span > 180) return {60, 20};
    if (span > 90) return {30, 10};
    return {15, 5};
}

FieldRange value_range(const py::object& values, const char* name) {
    Array<double> array(cached_attr("numpy", "asarray")(values));
    const double* data = array.data();
    const size_t size = static_cast<size_t>(array.size());
    FieldRange range;
    {
        // Pointer and size are read before the GIL is released. Inside this block only raw doubles
        // and the plain FieldRange are used, while `array` keeps the buffer alive.
        py::gil_scoped_release nogil;
        range = field_range(data, size);
    }
    if (size == 0) throw py::value_error(std::string(name) + " is empty: no ticks can be placed");
    return range;
}

void require_no_nan(const FieldRange& range, const char* name) {
    if (range.nans > 0)
        throw py::value_error(std::string(name) + " hold NaN: ticks need the full range of values");
}

py::object arange(double start, double stop, double step) {
    return cached_attr("numpy", "arange")(start, stop, step);
}

// Multiples of `spacing` from the one at or below `low` to the one at or
// above `high`, both included.
py::object multiples(double low, double high, int spacing) {
    // numpy's arange leaves out the stop value, so the +1 keeps the last multiple in. A range of
    // -12 to 47 with spacing 15 becomes arange(-15, 61, 15), which gives -15, 0, 15, 30, 45, 60.
    // The spacing must stay above 1, or the +1 could let in an extra tick.
    return arange(std::floor(low / spacing) * spacing, std::ceil(high / spacing) * spacing + 1,
                  spacing);
}

template <size_t N>
py::object levels_within(const std::array<int, N>& levels, double low, double high) {
    py::list inside;
    // Both ends count as inside: 200 to 900 keeps 850, 700, 500, 300 and 200 of the major levels.
    // With NaN bounds both comparisons are false, so the result is an empty array and the axis
    // gets no ticks.
    for (int level : levels)
        if (low <= level && level <= high) inside.append(level);
    return cached_attr("numpy", "array")(inside);
}

}  // namespace

void configure_section_ticks(const py::object& axes, const py::object& coord_values,
                             const py::object& levels, const py::object& coord_type,
                             const py::object& level_type, bool debug) {
    const FieldRange coords = value_range(coord_values, "coord_values");
    require_no_nan(coords, "coord_values");
    const double span = coords.max - coords.min;
    const Spacing spacing = horizontal_spacing(text_equals(coord_type, "lat"), span);

    axes.attr("set_xticks")(multiples(coords.min, coords.max, spacing.major));
    axes.attr("set_xticks")(multiples(coords.min, coords.max, spacing.minor),
                            py::arg("minor") = true);

    FieldRange vertical = value_range(levels, "levels");
    py::object major, minor;
    if (text_equals(level_type, "plev")) {
        // A NaN level makes the range unknown: no standard level lies in it.
        if (vertical.nans > 0)
            vertical.min = vertical.max = std::numeric_limits<double>::quiet_NaN();
        major = levels_within(kMajorPressureLevels, vertical.min, vertical.max);
        minor = levels_within(kMinorPressureLevels, vertical.min, vertical.max);
    } else {
        require_no_nan(vertical, "levels");
        const double width = vertical.max - vertical.min;
        // The division is cut to a whole number and held at 1 or more, because arange cannot take
        // a step of 0. Levels 1 to 60 have width 59 and step 5, so minor ticks run 1, 6, ... 56
        // and major ticks 1, 11, ... 51.
        const long long step = std::max(1LL, static_cast<long long>(width / 10));
        major = arange(vertical.min, vertical.max + 1, static_cast<double>(2 * step));
        minor = arange(vertical.min, vertical.max + 1, static_cast<double>(step));
    }
    axes.attr("set_yticks")(major);
    axes.attr("set_yticks")(minor, py::arg("minor") = true);

    if (debug)
        log::debug("Cross-section ticks configured: " + py_str(coord_type) + " range=" +
                   format_fixed(span, 1) + "\u00b0, major=" + std::to_string(spacing.major) +
                   "\u00b0, minor=" + std::to_string(spacing.minor) + "\u00b0, " +
                   py_str(level_type) + " levels: " + std::to_string(py::len(major)) + " major, " +
                   std::to_string(py::len(minor)) + " minor");
}

}  // namespace plixa::style
