/*
 * Computes tick positions and contour levels for colour bars and returns them as NumPy arrays in
 * Python tuples. The main function first widens a range of zero width, then either picks ticks out
 * of ten even levels or asks matplotlib for round ticks and subdivides the intervals between them.
 * In the second case the returned range shrinks to the outermost ticks, so a caller has to use the
 * returned ends along with the levels. The other two functions stand alone: one returns a fixed 0
 * to 100 scale, the other thins 1-2-5 steps to at most five ticks.
 */
#include "colorbar_ticks.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::map_charts {
namespace {

// Copies the values into an array that owns its memory, so the vector may go out of scope
// afterwards.
py::array_t<double> as_numpy(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

py::array_t<double> linspace(double start, double stop, int count) {
    return cached_attr("numpy", "linspace")(start, stop, count);
}

std::vector<double> values_of(py::handle array) {
    Array<double> values = as_array<double>(array);
    return std::vector<double>(values.data(), values.data() + values.size());
}

}  // namespace

py::tuple colorbar_ticks_and_levels(double vmin, double vmax, bool publication_mode,
                                    py::handle target_num_ticks) {
    double lower = vmin, upper = vmax;
    if (vmin == vmax) {
        // The half width is a thousandth of the value but at least 1e-6, which keeps the range
        // open at zero: 300 gives [299.7, 300.3], and 0 gives [-1e-6, 1e-6].
        const double half_width = std::max(std::fabs(vmin) * 0.001, 1e-6);
        lower = vmin - half_width;
        upper = vmin + half_width;
        log::warning("Degenerate colorbar range (vmin==vmax=" + format_g(vmin) +
                     "): using fallback range [" + format_g(lower) + ", " + format_g(upper) +
                     "] - data may be constant/flat");
    }

    if (!publication_mode) {
        const int count = 10;
        py::array_t<double> levels = linspace(lower, upper, count);
        // Python's floor division, with its ZeroDivisionError for 0 ticks.
        PyObject* floor = PyNumber_FloorDivide(py::int_(count).ptr(), target_num_ticks.ptr());
        if (floor == nullptr) throw py::error_already_set();
        py::object quotient = py::reinterpret_steal<py::object>(floor);
        // A target above ten floors to 0 and a negative one goes below 0; the minimum of 1 keeps
        // the loop below advancing.
        const long stride = std::max(1L, py::int_(quotient).cast<long>());
        std::vector<long> indices;
        for (long i = 0; i < count; i += stride) indices.push_back(i);
        // The last level is added when the stride misses it, so the ticks reach the upper end. A
        // target of 5 gives stride 2, indices 0, 2, 4, 6, 8 and then 9: six ticks.
        if (indices.back() != count - 1) indices.push_back(count - 1);
        const double* level = levels.data();
        std::vector<double> ticks;
        for (long i : indices) ticks.push_back(level[i]);
        log::debug("Fast mode: " + std::to_string(ticks.size()) + " ticks, " +
                   std::to_string(count) + " contour levels");
        return py::make_tuple(as_numpy(ticks), py::none(), levels, lower, upper);
    }

    py::list steps;
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0}) steps.append(step);
    py::object locator = cached_attr("matplotlib.ticker", "MaxNLocator")(
        py::arg("nbins") = 6, py::arg("steps") = steps, py::arg("prune") = py::none());
    std::vector<double> ticks;
    // The locator may return ticks just outside the range. For [0.3, 9.7] it steps by 2 from 0 to
    // 10, and 2, 4, 6, 8 remain.
    for (double tick : values_of(locator.attr("tick_values")(lower, upper)))
        if (lower <= tick && tick <= upper) ticks.push_back(tick);
    py::array_t<double> tick_array;
    // At least two ticks are needed from here on, as the levels are built from intervals and the
    // first and last tick become the range.
    if (ticks.size() < 2) {
        log::warning("MaxNLocator produced only " + std::to_string(ticks.size()) +
                     " ticks, using linspace fallback");
        tick_array = linspace(lower, upper, 5);
        ticks = values_of(tick_array);
    } else {
        tick_array = as_numpy(ticks);
    }
    log::debug("Publication mode: MaxNLocator produced " + std::to_string(ticks.size()) +
               " major ticks: " + py_str(tick_array));
    const double adjusted_lower = ticks.front(), adjusted_upper = ticks.back();

    std::vector<double> levels, minor;
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
        const double start = ticks[i], end = ticks[i + 1];
        // Each interval yields its start and three inner points: from 2 to 4 come 2, 2.5, 3 and
        // 3.5, the last three also being minor ticks. The end is left to the next interval, so no
        // tick appears twice.
        for (int j = 0; j < 4; ++j) {
            const double level = start + (j / 4.0) * (end - start);
            levels.push_back(level);
            if (j > 0) minor.push_back(level);
        }
    }
    // Closes the last interval. Four ticks thus give 13 levels and 9 minor ticks.
    levels.push_back(ticks.back());
    const std::size_t minor_count = minor.size();
    bool minor_none = minor.empty();
    bool monotonic = true;
    // The negated comparison also counts a NaN step as not increasing.
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (!(levels[i] - levels[i - 1] > 0.0)) monotonic = false;
    if (levels.size() >= 2 && !monotonic) {
        log::warning("Non-monotonic contour levels detected, filtering...");
        std::vector<double> kept{levels.front()};
        for (std::size_t i = 1; i < levels.size(); ++i)
            if (levels[i] > levels[i - 1]) kept.push_back(levels[i]);
        levels = kept;
    }
    py::object level_array;
    if (levels.size() < 2) {
        log::warning("Contour level generation failed, using fallback linspace");
        level_array = linspace(adjusted_lower, adjusted_upper, 20);
        // The minor ticks were derived from the discarded levels, so they are dropped with them.
        minor_none = true;
        levels = values_of(level_array);
    } else {
        level_array = as_numpy(levels);
    }
    log::debug("Publication mode: " + std::to_string(ticks.size()) + " major ticks, " +
               std::to_string(minor_count) + " minor ticks, " + std::to_string(levels.size()) +
               " contour levels");
    log::debug("Publication mode: Adjusted range from [" + format_g(lower) + ", " +
               format_g(upper) + "] to [" + format_g(adjusted_lower) + ", " +
               format_g(adjusted_upper) + "]");
    log::debug("Final: " + std::to_string(ticks.size()) + " major ticks, " +
               std::to_string(levels.size()) + " contour levels, " +
               std::to_string(minor_none ? 0 : minor.size()) + " minor ticks");
    py::object minor_ticks = minor_none ? py::object(py::none()) : py::object(as_numpy(minor));
    return py::make_tuple(tick_array, minor_ticks, level_array, adjusted_lower, adjusted_upper);
}

// Levels are dense up to 10 and coarser above it, and each tick is also a level. None stands third
// here but second in the tuple of colorbar_ticks_and_levels, so the two results cannot be unpacked
// alike.
py::tuple normalized_scale_ticks_and_contours() {
    std::vector<double> ticks{0, 2, 4, 6, 8, 10, 20, 40, 60, 80, 100};
    std::vector<double> levels{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                               15, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    return py::make_tuple(as_numpy(ticks), as_numpy(levels), py::none(), 0.0, 100.0);
}

py::object scientific_ticks(double vmin, double vmax, py::handle target_num_ticks) {
    const double range = vmax - vmin;
    if (range <= 0.0) return py::none();
    // Python's true division, with its ZeroDivisionError for one tick.
    py::object divisor = py::reinterpret_borrow<py::object>(target_num_ticks) - py::int_(1);
    const double rough = as_double(py::float_(range).attr("__truediv__")(divisor));
    // Catches a NaN range, which passes the test above, and a target below one, which makes the
    // divisor negative; log10 needs a positive value.
    if (!(rough > 0.0)) return py::none();
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double normalised = rough / magnitude;
    // Rounds the rough step up to 1, 2, 5 or 10 times its power of ten. A range of 100 with target
    // 6 gives rough 20, magnitude 10, ratio 2 and step 20; a rough step of 23 would give 50.
    const double step = magnitude * (normalised <= 1.0   ? 1.0
                                     : normalised <= 2.0 ? 2.0
                                     : normalised <= 5.0 ? 5.0
                                                         : 10.0);
    // arange excludes its stop, so half a step is added to let a tick at vmax through.
    py::array_t<double> ticks = cached_attr("numpy", "arange")(vmin, vmax + step / 2.0, step);
    const py::ssize_t count = ticks.size();
    if (count <= 5) return ticks;
    const double stride = static_cast<double>(count) / 5.0;
    std::vector<double> kept;
    const double* values = ticks.data();
    for (int i = 0; i < 5; ++i) {
        // Indices are truncated and the last one is forced to the end. Six ticks from 0 to 100
        // have stride 1.2 and indices 0, 1, 2, 3, 5, which keeps 0, 20, 40, 60 and 100.
        py::ssize_t index = i == 4 ? count - 1 : static_cast<py::ssize_t>(i * stride);
        kept.push_back(values[index]);
    }
    return as_numpy(kept);
}

}  // namespace plixa::map_charts
