/*
 * Turns a data field into a matplotlib colour norm. Both norm builders scan the values through
 * data_range, look up the usual limits of the variable in its unit, and settle for those limits
 * when the field holds only NaN. Linear scales are clipped to a margin around the usual limits and
 * rounded outward to nice numbers; logarithmic ones serve positive data whose unit or spread calls
 * for them. cmap_and_norm stands apart: it goes by the variable and region names and takes no
 * data. The tables are constants, so no state passes between calls.
 */
#include "color_limits.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "field_range.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::style {
namespace {

struct Row {
    const char* variable;
    Limits limits;
};

// Mass concentrations (ug/m3 and its N, S, C forms).
const std::array<Row, 12> kMassDefaults = {{
    {"PM1", {0, 50}},
    {"PM2.5", {0, 50}},
    {"PM10", {0, 80}},
    {"NO2", {0, 100}},
    {"SO2", {0, 50}},
    {"O3", {0, 120}},
    {"NH3", {0, 20}},
    {"HNO3", {0, 20}},
    {"Dry_Nitrate", {0, 10}},
    {"Dry_Sulphate", {0, 10}},
    {"EC", {0, 5}},
    {"OC", {0, 10}},
}};
const Limits kMassOther = {0, 50};

const std::array<Row, 4> kPpbDefaults = {{
    {"NO2", {0, 80}},
    {"SO2", {0, 50}},
    {"O3", {0, 150}},
    {"CO", {0, 5000}},
}};
const Limits kPpbOther = {0, 100};

const std::array<Row, 6> kFixedLimits = {{
    {"PM2.5", {0, 50}},
    {"PM10", {0, 100}},
    {"O3", {0, 150}},
    {"NO2", {0, 100}},
    {"SO2", {0, 50}},
    {"CO", {0, 5}},
}};

// Linear search by exact, case-sensitive name. An absent name and an unknown one both give
// nullopt, which default_limits replaces with the catch-all row of the unit.
template <size_t N>
std::optional<Limits> find(const std::array<Row, N>& rows, const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    for (const Row& row : rows)
        if (*name == row.variable) return row.limits;
    return std::nullopt;
}

// An absent text matches nothing, so a missing unit drops through the tests in default_limits to
// its last line, 0 to 100.
bool is_one_of(const std::optional<std::string>& text, std::initializer_list<const char*> names) {
    if (!text) return false;
    for (const char* name : names)
        if (*text == name) return true;
    return false;
}

// Turns a non-text Python value into an absent name instead of raising, so a variable given as
// None still gets catch-all limits.
std::optional<std::string> optional_text(const py::object& value) {
    if (!is_text(value)) return std::nullopt;
    return utf8_bytes(value);
}

// Narrow ranges of positive data are widened so that the colour bar still
// spans something; data beyond the usual range of the variable is clipped
// to a margin around it, so one outlier does not wash out the map.
constexpr double kNarrowRange = 0.001;
// Values around 1e-9 differ by less than 0.001 whatever their spread; without this second test
// they would be taken for a narrow range and widened.
constexpr double kNarrowMinimum = 1e-06;
constexpr double kWidenLow = 0.8, kWidenHigh = 1.2;
// Shares of the usual limits: for 250 to 320 (K) the bounds may reach from 125 to 480.
constexpr double kDefaultLowShare = 0.5, kDefaultHighShare = 1.5;
constexpr double kWideRatio = 1000.0;
constexpr double kLogFloor = 1e-12;

struct Bounds {
    double vmin, vmax;
};

// For PM10 in ug/m3, usual limits 0 to 80, a constant field of 40 is widened to 32 and 48, while
// data from 5 to 300 keep the 5 and have the top cut to 1.5 * 80 = 120. Widening comes first so
// that the limits hold for the widened values too. Where the usual minimum is 0 the low limit is 0
// as well, so negative data start the scale at 0.
Bounds widened_and_limited(Bounds data, Limits defaults) {
    if (data.vmax - data.vmin < kNarrowRange && data.vmin > kNarrowMinimum) {
        data.vmin *= kWidenLow;
        data.vmax *= kWidenHigh;
    }
    const double low_limit = kDefaultLowShare * defaults.first;
    const double high_limit = kDefaultHighShare * defaults.second;
    // On a tie the data value stands (it is the same number either way).
    return {low_limit > data.vmin ? low_limit : data.vmin,
            high_limit < data.vmax ? high_limit : data.vmax};
}

// Masked values are missing values too: they become NaN before the scan.
py::object unmasked(const py::object& values) {
    if (!py::bool_(cached_attr("numpy.ma", "isMaskedArray")(values)))
        return cached_attr("numpy", "asarray")(values);
    // Integer arrays cannot hold NaN and are converted to float64 before filling. Floating arrays
    // keep their dtype, so a masked float32 field still takes the float branch in data_range.
    const bool floating = py::bool_(
        cached_attr("numpy", "issubdtype")(values.attr("dtype"), cached_attr("numpy", "floating")));
    py::object as_float =
        floating ? values : values.attr("astype")(cached_attr("numpy", "float64"));
    return as_float.attr("filled")(std::numeric_limits<double>::quiet_NaN());
}

// An empty field raises ValueError, but one with only NaN is returned with values == 0. Callers
// must test for that before they use min and max, which are NaN then.
FieldRange data_range(const py::object& values) {
    py::object array = unmasked(values);
    FieldRange range;
    if (py::isinstance<py::array_t<float>>(array)) {
        Array<float> field(array);
        const float* data = field.data();
        const size_t size = static_cast<size_t>(field.size());
        // The scan reads nothing but the raw pointer, so other Python threads may run meanwhile.
        // The guard is declared after the array and destroyed before it, so the interpreter lock
        // is held again when the array is released.
        py::gil_scoped_release nogil;
        range = field_range(data, size);
    } else {
        Array<double> field(array);
        const double* data = field.data();
        const size_t size = static_cast<size_t>(field.size());
        py::gil_scoped_release nogil;
        range = field_range(data, size);
    }
    if (range.values + range.nans == 0)
        throw py::value_error("var_values is empty: a colour range needs at least one value");
    return range;
}

py::object normalize(py::object vmin, py::object vmax) {
    return cached_attr("matplotlib.colors", "Normalize")(py::arg("vmin") = vmin,
                                                         py::arg("vmax") = vmax);
}

py::object log_norm(double vmin, double vmax) {
    return cached_attr("matplotlib.colors", "LogNorm")(py::arg("vmin") = vmin,
                                                       py::arg("vmax") = vmax);
}

// `make()`, or `fallback()` when creating the norm raises a ValueError.
template <class Make, class Fallback>
py::object norm_or(Make make, Fallback fallback) {
    try {
        return make();
    } catch (py::error_already_set& error) {
        // Only a ValueError selects the fallback; other Python exceptions travel on to the caller.
        if (!error.matches(PyExc_ValueError)) throw;
        return fallback();
    }
}

// Surrounding blanks and letter case do not matter here, whereas default_limits compares units
// exactly.
bool is_log_unit(const py::object& unit) {
    const std::string clean = py_lower(strip(require_text(unit, "strip")));
    return clean == "kg/kg" || clean == "kgkg";
}

// A field with no value at all would give a norm with NaN bounds, which
// draws nothing; the variable's usual range is the better guess.
py::object default_norm(const py::object& variable, const py::object& /*unit*/, Limits defaults) {
    log::warning("No valid (non-NaN) values for " + py_str(variable) +
                 ": using the default colour limits vmin=" + std::to_string(defaults.first) +
                 ", vmax=" + std::to_string(defaults.second));
    return normalize(py::int_(defaults.first), py::int_(defaults.second));
}

}  // namespace

// Splits the value into a power of ten and a factor from 1 to 10, then moves the factor to a
// multiple of 0.5. For 0.037 the factor is 3.7: rounding up gives 8 halves, 0.04, and rounding
// down 7 halves, 0.035. Above 5 there are no half steps, so 7.2 becomes 10 or 5.
double nice_value(double value, bool round_up) {
    if (value == 0) return 0.0;
    // Flipping the direction keeps "up" pointing to larger numbers: -7.2 becomes -5 when rounded
    // up and -10 when rounded down.
    if (value < 0) return -nice_value(-value, !round_up);
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    const double normalized = value / magnitude;
    if (normalized > 5.0) return (round_up ? 10.0 : 5.0) * magnitude;
    const double halves = round_up ? std::ceil(normalized / 0.5) : std::floor(normalized / 0.5);
    return halves * 0.5 * magnitude;
}

py::object round_to_nice(const py::object& value, bool round_up) {
    const double number = as_double(value);
    if (number == 0) return py::int_(0);
    return py::float_(nice_value(number, round_up));
}

// The unit is tested first, then the variable within that unit's table: NO2 gives 0 to 100 in
// ug/m3 but 0 to 80 in ppb. For hPa and K the variable plays no part.
Limits default_limits(const std::optional<std::string>& variable,
                      const std::optional<std::string>& unit) {
    if (is_one_of(unit, {"ug/m3", "ug N/m3", "ug S/m3", "ug C/m3"}))
        return find(kMassDefaults, variable).value_or(kMassOther);
    if (is_one_of(unit, {"ppb"})) return find(kPpbDefaults, variable).value_or(kPpbOther);
    if (is_one_of(unit, {"hPa"})) return {950, 1050};
    if (is_one_of(unit, {"K"})) return {250, 320};
    return {0, 100};
}

std::optional<Limits> fixed_limits(const std::optional<std::string>& variable) {
    return find(kFixedLimits, variable);
}

py::object color_norm_by_unit(const py::object& values, const py::object& variable,
                              const py::object& unit, bool debug) {
    const FieldRange range = data_range(values);
    const bool log_unit = is_log_unit(unit);
    const std::string unit_text = py_str(unit);
    if (range.values == 0)
        return default_norm(variable, unit, default_limits(optional_text(variable), unit_text));

    // Data from 3e-9 to 2e-7 have logarithms of about -8.5 and -6.7, so the scale runs from 1e-9
    // to 1e-6. The usual limits are not applied on this path. A minimum of zero or below has no
    // logarithm and goes to the linear scale.
    if (log_unit && range.min > 0 && range.max > 0) {
        // Whole decades around the data.
        const double log_min = std::floor(std::log10(range.min));
        const double log_max = std::ceil(std::log10(range.max));
        const double vmin = std::pow(10.0, log_min), vmax = std::pow(10.0, log_max);
        py::object norm = norm_or([&] { return log_norm(vmin, vmax); },
                                  [&] { return normalize(py::float_(vmin), py::float_(vmax)); });
        if (debug)
            log::debug("[LOG] " + unit_text + ": vmin=1e" + format_fixed(log_min, 0) + ", vmax=1e" +
                       format_fixed(log_max, 0));
        return norm;
    }

    const Limits defaults = default_limits(optional_text(variable), unit_text);
    const Bounds bounds = widened_and_limited({range.min, range.max}, defaults);
    // Rounding follows clipping, so the top can end above the margin: a PM10 bound cut to 120
    // becomes 150.
    py::object vmin = round_to_nice(py::float_(bounds.vmin), false);
    py::object vmax = round_to_nice(py::float_(bounds.vmax), true);
    // A Normalize without bounds takes them from the first data it is applied to.
    py::object norm = norm_or([&] { return normalize(vmin, vmax); },
                              [&] { return normalize(py::none(), py::none()); });
    if (debug)
        log::debug("[LIN] " + unit_text + ": vmin=" + format_g(vmin.cast<double>(), 3) +
                   ", vmax=" + format_g(vmax.cast<double>(), 3) + " (rounded)");
    return norm;
}

// Clips before it picks the scale, and lets the spread of the data choose a logarithmic one for
// any unit. Only linear bounds are rounded.
py::object color_norm_by_range(const py::object& values, const py::object& variable,
                               const py::object& unit, bool debug) {
    const FieldRange range = data_range(values);
    const Limits defaults = default_limits(optional_text(variable), optional_text(unit));
    const bool log_hint = is_log_unit(unit);
    if (range.values == 0) return default_norm(variable, unit, defaults);

    // Measured on the raw data because clipping can hide the spread: O3 in ppb from 1 to 5000 is
    // cut to 1 and 225, yet the raw ratio of 5000 still selects the log scale.
    const bool spans_decades = range.min > 0 && range.max > 0 && range.max / range.min > kWideRatio;
    const Bounds bounds = widened_and_limited({range.min, range.max}, defaults);
    const bool use_log = bounds.vmin > 0 && bounds.vmax > 0 &&
                         (bounds.vmax / bounds.vmin > kWideRatio || log_hint || spans_decades);

    py::object norm;
    double shown_min = bounds.vmin, shown_max = bounds.vmax;
    if (use_log) {
        // A minimum of 1e-15 is raised to 1e-12, so near-zero values do not stretch the scale over
        // many empty decades.
        const double floor_min = bounds.vmin < kLogFloor ? kLogFloor : bounds.vmin;
        norm = norm_or([&] { return log_norm(floor_min, bounds.vmax); },
                       [&] { return normalize(py::float_(bounds.vmin), py::float_(bounds.vmax)); });
    } else {
        py::object vmin = round_to_nice(py::float_(bounds.vmin), false);
        py::object vmax = round_to_nice(py::float_(bounds.vmax), true);
        shown_min = vmin.cast<double>();
        shown_max = vmax.cast<double>();
        norm =
            norm_or([&] { return normalize(vmin, vmax); }, [&] { return normalize(vmin, vmax); });
    }
    if (debug)
        log::debug("Color scale: vmin=" + format_g(shown_min, 3) + ", vmax=" +
                   format_g(shown_max, 3) + ", scale=" + (use_log ? "log" : "linear (rounded)"));
    return norm;
}

// Variable names are compared in lower case, but the region must read exactly "China". A name
// outside the chain leaves both bounds open, so the norm adapts to the data it first sees.
py::tuple cmap_and_norm(const py::object& variable, const py::object& region) {
    py::object cmap = cached_module("matplotlib").attr("colormaps")["viridis"];
    const std::string name = py_lower(require_text(variable, "lower"));
    std::optional<int> vmax;
    const bool fine_particles = name == "pm2.5" || name == "pm25";
    if (fine_particles)
        vmax = 60;
    else if (name == "pm10")
        vmax = 80;
    else if (name == "o3")
        vmax = 120;
    else if (name == "no2")
        vmax = 60;
    else if (name == "so2")
        vmax = 40;
    else if (name == "co")
        vmax = 2000;
    // Particulate levels in China run far above the European range.
    if (fine_particles && is_text(region) && utf8_bytes(region) == "China") vmax = 150;

    if (!vmax) return py::make_tuple(cmap, normalize(py::none(), py::none()));
    return py::make_tuple(cmap, normalize(py::int_(0), py::int_(*vmax)));
}

}  // namespace plixa::style
