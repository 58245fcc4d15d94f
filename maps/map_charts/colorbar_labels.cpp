/*
 * Builds the label, tick labels and tick style of a colour bar through calls on the Python colour
 * bar object. One magnitude, taken from the range or from the data, decides whether values are
 * scaled by a power of ten. That decision shapes both the bracketed unit in the label and the tick
 * labels, so the two must stay in step. Tick positions come from ready-made ticks, else from the
 * contour range, else from matplotlib itself, and in the last case the labels are matplotlib's
 * too.
 */
#include "colorbar_labels.hpp"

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

std::vector<double> values_of(py::handle sequence) {
    Array<double> values = as_array<double>(sequence);
    return std::vector<double>(values.data(), values.data() + values.size());
}

// None is tested first because Python's len() raises on it.
bool given_and_not_empty(py::handle values) { return !values.is_none() && py::len(values) > 0; }

// "{:.<digits>f}" of the scaled value, "0.0" for what reads back as zero.
std::string scaled_tick_label(double value, int digits) {
    // Reading the rounded text back catches values that vanish in rounding: -0.004 with two digits
    // gives "-0.00", which becomes "0.0".
    std::string text = format_fixed(value, digits);
    const double read_back = std::stod(text);
    return (read_back == 0.0 || std::fabs(read_back) < 1e-10) ? "0.0" : text;
}

std::string plain_tick_label(double tick, double magnitude, bool use_log_scale) {
    // Written as a negation so that a NaN magnitude, as from data with no valid value, also takes
    // this branch.
    if (!(magnitude > 0.0)) return format_fixed(tick, 1);
    if (std::fabs(tick) < 1e-10) return "0.0";
    // The exponent form needs both a large or small scale and a large or small tick: at magnitude
    // 5000, tick 2000 reads "2.00e+03" while tick 500 stays "500.0".
    if (!use_log_scale && (magnitude < 0.01 || magnitude > 1000.0) &&
        (std::fabs(tick) < 0.01 || std::fabs(tick) > 1000.0))
        return format_exp(tick, 2);
    return format_fixed(tick, 1);
}

void major_tick_style(py::handle axes) {
    // Tick labels get their serif family one by one below: matplotlib 3.6's
    // tick_params has no font-family keyword.
    axes.attr("tick_params")(py::arg("labelsize") = 10, py::arg("direction") = "out",
                             py::arg("length") = 4, py::arg("width") = 0.5);
}

}  // namespace

py::tuple format_colorbar_label_and_ticks(const ColorbarLabelRequest& r) {
    double magnitude;
    // A zero at either end sends the choice to the data's own extremes, with NaN cells ignored.
    if (r.vmin != 0.0 && r.vmax != 0.0) {
        magnitude = std::max(std::fabs(r.vmin), std::fabs(r.vmax));
    } else {
        const double high = as_double(cached_attr("numpy", "nanmax")(r.mod_vals));
        const double low = as_double(cached_attr("numpy", "nanmin")(r.mod_vals));
        magnitude = std::max(std::fabs(high), std::fabs(low));
    }
    const std::string variable_name = py_str(style_name("format_variable_name")(r.variable));
    std::string prefix;
    if (r.use_log_scale) {
        prefix = "log$_{10}$";
    } else if (r.use_normalized_scale && !r.scale_factor_for_label.is_none()) {
        // The exponent is rounded to the nearest integer, so a factor of 3e5 (log10 about 5.48) is
        // shown as 10^5.
        const double exponent = std::nearbyint(std::log10(as_double(r.scale_factor_for_label)));
        prefix = "$10^{" + std::to_string(static_cast<long long>(exponent)) + "}$";
    }
    const bool scaled = magnitude > 0.0 && magnitude < 1.0 && !r.use_normalized_scale;
    double scale_factor = 1.0;
    std::string scale_text;
    if (scaled) {
        // For magnitude 4.5e-4, log10 is about -3.35 and floors to -4; the factor is then 1e4, a
        // tick at 4.5e-4 reads "4.5" and the unit carries "10^{-4}".
        const long long exponent = static_cast<long long>(std::floor(std::log10(magnitude)));
        scale_factor = std::pow(10.0, static_cast<double>(-exponent));
        scale_text = "$\\times 10^{" + std::to_string(exponent) + "}$";
    }
    const std::string unit = py_str(r.unit_label);
    std::string label = prefix.empty() ? variable_name : prefix + " " + variable_name;
    label += scaled ? " [" + scale_text + " " + unit + "]" : " [" + unit + "]";
    r.cbar.attr("set_label")(label, py::arg("fontsize") = 14, py::arg("fontfamily") = "serif");

    py::object axes = r.cbar.attr("ax");
    std::vector<double> positions;
    bool with_positions = false;
    if (given_and_not_empty(r.tick_positions_temp)) {
        positions = values_of(r.tick_positions_temp);
        with_positions = true;
        if (r.debug)
            log::debug("Using pre-calculated tick positions (scientific mode): " +
                       std::to_string(positions.size()) + " ticks");
    } else if (!r.contour_levels.is_none()) {
        // The levels give just the number of ticks, capped at six; the ticks themselves are spread
        // evenly from vmin to vmax.
        const long count = std::min<long>(static_cast<long>(py::len(r.contour_levels)), 6);
        positions = values_of(cached_attr("numpy", "linspace")(r.vmin, r.vmax, count));
        with_positions = true;
        if (r.debug)
            log::debug("Using contour-based tick positions: " + std::to_string(count) + " ticks");
    } else if (r.debug) {
        log::debug("Using matplotlib default tick positions (simple mode)");
    }

    if (with_positions) {
        py::list labels;
        if (scaled) {
            double largest = positions.empty() ? 1.0 : 0.0;
            for (double tick : positions)
                largest = std::max(largest, std::fabs(tick * scale_factor));
            // All labels share one digit count, set by the largest scaled tick: 0.05 gives three
            // digits, 0.5 gives two, 4.5 gives one.
            const int digits = largest < 0.1 ? 3 : (largest < 1.0 ? 2 : 1);
            for (double tick : positions)
                labels.append(scaled_tick_label(tick * scale_factor, digits));
        } else {
            for (double tick : positions)
                labels.append(plain_tick_label(tick, magnitude, r.use_log_scale));
        }
        py::list ticks;
        for (double tick : positions) ticks.append(tick);
        // Positions are fixed before the labels, since matplotlib pairs labels with the current
        // ticks by order and rejects a differing count.
        r.cbar.attr("set_ticks")(ticks);
        axes.attr("xaxis").attr("set_ticklabels")(labels, py::arg("fontfamily") = "serif");
        major_tick_style(axes);
        if (given_and_not_empty(r.minor_tick_positions)) {
            axes.attr("xaxis").attr("set_minor_locator")(
                cached_attr("matplotlib.ticker", "FixedLocator")(r.minor_tick_positions));
            axes.attr("tick_params")(py::arg("which") = "minor", py::arg("direction") = "out",
                                     py::arg("length") = 2, py::arg("width") = 0.3);
        }
    } else {
        major_tick_style(axes);
    }
    // Runs last because it changes the label objects that exist at this point, minor ones
    // included.
    for (py::handle tick_label :
         axes.attr("xaxis").attr("get_ticklabels")(py::arg("which") = "both"))
        tick_label.attr("set_fontfamily")("serif");
    return py::make_tuple(scaled, scale_factor);
}

}  // namespace plixa::map_charts
