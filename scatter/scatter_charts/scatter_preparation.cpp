/*
 * Turns the raw arrays of a ScatterRequest into the pairs to draw, then derives statistics, point
 * density and axis limits from such pairs. prepare_pairs works in a fixed order: length check,
 * empty check, scaling, Kelvin shift, logarithms. When it returns false the plot is skipped and
 * the PreparedPairs may be half changed, so its contents should not be used. The numeric loops run
 * in the kernels on raw buffers with the GIL released, while calls into numpy, the log and the map
 * module are made with the GIL held.
 */
#include <pybind11/numpy.h>

#include <cmath>
#include <string>

#include "plixa/core/arrays.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "scatter_plot.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

constexpr double kCelsiusToKelvin = 273.15;

std::string length_text(const py::object& array) { return std::to_string(py::len(array)); }

// Returns only when the lengths agree, so later stages can walk both arrays with one n. For 10 and
// 12 values the log and the exception both carry "ref=10, exp=12"; collocation mode adds two log
// lines and its own wording.
void check_lengths(const ScatterRequest& request, const py::object& ref, const py::object& exp) {
    if (py::len(ref) == py::len(exp)) return;
    const std::string lengths = "ref=" + length_text(ref) + ", exp=" + length_text(exp);
    log::error("CRITICAL ERROR: Data arrays have different lengths: " + lengths);
    if (request.use_collocation) {
        log::error(
            "This should NEVER happen with collocated data - indicates incorrect data "
            "extraction!");
        log::error(
            "For use_collocation=True, both obs and model should come from the SAME "
            "collocated file.");
        throw py::value_error("Data length mismatch in collocation mode: " + lengths);
    }
    throw py::value_error("Data length mismatch: " + lengths);
}

// The release is declared last and so destroyed first: the GIL is held again before `array` gives
// up its reference.
double mean_of(const py::object& values) {
    Array<double> array = float64_values(values);
    const double* data = array.data();
    const auto n = static_cast<std::size_t>(array.size());
    py::gil_scoped_release release;
    return mean_skipping_missing(data, n);
}

// Both arrays reduced to the pairs of positive values, then to their
// base-10 logarithms; false when no pair is left.
bool to_logarithms(PreparedPairs& prepared) {
    // The filter tests both values of a pair together, so (3, -1) is dropped whole and the two
    // arrays stay aligned. It also keeps log10 from producing -inf or NaN out of zeros and
    // negative values.
    auto [ref, exp] = jointly_valid(prepared.ref, prepared.exp, /*positive=*/true);
    if (py::len(ref) == 0) {
        log::warning("No positive values for log scale, skipping plot");
        return false;
    }
    prepared.ref = numpy_attr("log10")(ref);
    prepared.exp = numpy_attr("log10")(exp);
    return true;
}

}  // namespace

bool prepare_pairs(const ScatterRequest& request, PreparedPairs& prepared) {
    const bool debug = truthy(request.debug);
    // This may be the caller's own array rather than a copy, so the stages below replace
    // prepared.ref and prepared.exp with new arrays and never write into them.
    prepared.ref = float64_values(request.ref_data);
    prepared.exp = float64_values(request.exp_data);
    prepared.unit = request.unit;
    prepared.applied_factor = py::none();
    check_lengths(request, prepared.ref, prepared.exp);
    // The lengths are known to be equal here, so testing the reference alone covers both.
    if (py::len(prepared.ref) == 0) {
        log::warning("Skipping scatter plot: insufficient data (ref=" + length_text(prepared.ref) +
                     ", exp=" + length_text(prepared.exp) + " points)");
        return false;
    }

    // Whether the values are Celsius or Kelvin is read from the reference
    // values as given, before any scaling.
    const bool celsius_label = is_celsius_unit(prepared.unit);
    // The NaN for other labels makes both `> 100.0` tests below false. A Celsius-labelled
    // reference with nothing but missing values also has a NaN mean: on a log scale it takes the
    // shifting branch and then ends in to_logarithms with no pair left.
    const double unscaled_reference_mean = celsius_label ? mean_of(prepared.ref) : std::nan("");

    if (request.use_normalized_scale) {
        py::object factor = request.unified_scale_factor;
        // A factor given with the request wins. Otherwise one factor is computed from both arrays
        // together, so that reference and experiment are scaled alike and stay comparable.
        if (!factor.is_none()) {
            if (debug) log::debug("Using unified scaling factor: " + format_value(factor, ".2e"));
        } else {
            py::list arrays;
            arrays.append(prepared.ref);
            arrays.append(prepared.exp);
            factor = map_charts_attr("calculate_unified_scaling_factor_from_data")(
                arrays, request.variable, request.debug);
            if (debug)
                log::debug("Calculated local scaling factor: " + format_value(factor, ".2e"));
        }
        // Kept because the Kelvin shift below has to scale its offset by the same factor.
        prepared.applied_factor = factor;
        prepared.ref = prepared.ref * factor;
        prepared.exp = prepared.exp * factor;
        if (debug)
            log::debug("Applied normalized scaling by " + format_value(factor, ".2e") +
                       " to both ref and exp data");
    }

    if (request.use_log_scale) {
        // A Celsius label with a mean above 100 is taken as Kelvin data under the wrong label: a
        // mean of 288.4 changes only the unit, a mean of 15.2 shifts the values. The shift has to
        // come before the logarithms, since -5 °C would be dropped as not positive while 268.15 K
        // is kept.
        if (celsius_label) {
            if (unscaled_reference_mean > 100.0) {
                log::info("Log scatter K-guard: data is in K (mean=" +
                          format_value(unscaled_reference_mean, ".1f") +
                          "), updating unit label to K");
            } else {
                // Scaled Celsius values move by the scaled offset.
                py::object offset = py::float_(kCelsiusToKelvin);
                // With a factor of 0.01, 15 °C has become 0.15; adding 2.7315 gives 2.8815, which
                // is 288.15 K times 0.01. The full 273.15 would mix scaled and unscaled values.
                if (!prepared.applied_factor.is_none()) offset = offset * prepared.applied_factor;
                prepared.ref = prepared.ref + offset;
                prepared.exp = prepared.exp + offset;
                log::info(
                    "Log scatter K-guard: converted degC\u2192K for log-safe scatter "
                    "(mean_before=" +
                    format_value(unscaled_reference_mean, ".1f") + "\u00b0C)");
            }
            prepared.unit = py::str("K");
        }
        // On a linear scale negative values can be drawn, so the branch below corrects only the
        // label and leaves Celsius values unshifted.
        if (!to_logarithms(prepared)) return false;
    } else if (celsius_label && unscaled_reference_mean > 100.0) {
        log::debug(
            "Linear scatter: data in K (mean=" + format_value(unscaled_reference_mean, ".1f") +
            "), updating unit label from '" + text(prepared.unit) + "' to 'K'");
        prepared.unit = py::str("K");
    }
    return true;
}

ScatterStatistics statistics_of(py::handle ref_values, py::handle exp_values) {
    Array<double> ref = float64_values(ref_values), exp = float64_values(exp_values);
    // The kernel reads n values from both buffers, so a shorter `exp` would be read past its end.
    if (ref.size() != exp.size()) throw py::value_error("ref and exp differ in length");
    const double *a = ref.data(), *b = exp.data();
    const auto n = static_cast<std::size_t>(ref.size());
    py::gil_scoped_release release;
    return scatter_statistics(a, b, n);
}

DensitySorted sort_by_density(py::handle ref_values, py::handle exp_values, int bins) {
    Array<double> ref = float64_values(ref_values), exp = float64_values(exp_values);
    if (ref.size() != exp.size()) throw py::value_error("ref and exp differ in length");
    const auto n = static_cast<std::size_t>(ref.size());
    for (const Array<double>* values : {&ref, &exp}) {
        // auto_range reports NaN bounds for an empty array as well as for one holding a NaN, so
        // zero pairs also end in this ValueError. The check has to precede density_order, whose
        // bins need finite edges.
        const AutoRange range = auto_range(values->data(), n);
        if (!range.finite)
            throw py::value_error("autodetected range of [" + float_repr(range.min) + ", " +
                                  float_repr(range.max) + "] is not finite");
    }
    DensitySorted sorted{Array<double>(static_cast<py::ssize_t>(n)),
                         Array<double>(static_cast<py::ssize_t>(n)),
                         Array<double>(static_cast<py::ssize_t>(n))};
    // The output arrays and all pointers are obtained while the GIL is still held; density_order
    // then touches only plain memory.
    const double *a = ref.data(), *b = exp.data();
    double *out_a = sorted.ref.mutable_data(), *out_b = sorted.exp.mutable_data(),
           *out_d = sorted.density.mutable_data();
    py::gil_scoped_release release;
    density_order(a, b, n, bins, out_a, out_b, out_d);
    return sorted;
}

std::pair<double, double> percentile_axis_range(py::handle values) {
    py::handle percentile = numpy_attr("nanpercentile");
    double lower = percentile(values, 1).cast<double>();
    double upper = percentile(values, 99).cast<double>();
    const double spread = upper - lower;
    // Percentiles of 2.3 and 47.1 have a spread of 44.8 and a magnitude of 10, so they widen to 0
    // and 50, and the 5 % margin gives -2.5 and 52.5. A spread of 0 skips the rounding, because
    // log10 has no finite value there; a NaN spread fails the test too.
    if (spread > 0.0) {
        const double magnitude = std::pow(10.0, std::floor(std::log10(spread)));
        lower = std::floor(lower / magnitude) * magnitude;
        upper = std::ceil(upper / magnitude) * magnitude;
    }
    const double margin = (upper - lower) * 0.05;
    return {lower - margin, upper + margin};
}

std::pair<double, double> axis_limits(const ScatterRequest& request, const PreparedPairs& prepared,
                                      const ScatterStatistics& stats) {
    // A unified range is returned as given, without rounding or margin, so plots that share it get
    // identical limits.
    if (!request.unified_axis_range.is_none()) {
        std::vector<py::object> range = unpack_exactly(request.unified_axis_range, 2);
        const double lower = py::float_(range[0]).cast<double>();
        const double upper = py::float_(range[1]).cast<double>();
        if (truthy(request.debug))
            log::debug("Using unified axis range: [" + format_value(lower, ".2e") + ", " +
                       format_value(upper, ".2e") + "]");
        return {lower, upper};
    }
    if (truthy(request.publication_style)) {
        // Both arrays go into one percentile computation, so the result fits the two axes
        // together.
        py::list both;
        both.append(prepared.ref);
        both.append(prepared.exp);
        return percentile_axis_range(numpy_attr("concatenate")(both));
    }
    // With ref from 2 to 40 and exp from 5 to 60 the common extent is 2 to 60, the margin 2.9 and
    // the limits -0.9 and 62.9. The statistics must come from the prepared pairs, or the limits
    // would be on another scale than the points.
    const double lower = stats.exp_min < stats.ref_min ? stats.exp_min : stats.ref_min;
    const double upper = stats.exp_max > stats.ref_max ? stats.exp_max : stats.ref_max;
    const double margin = (upper - lower) * 0.05;
    return {lower - margin, upper + margin};
}

}  // namespace plixa::scatter_charts
