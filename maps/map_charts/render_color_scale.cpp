// The renderer's colour scale: the normalised 0..100 scale, the logarithmic
// scale, ticks and contour levels, the colour normalisation and the masked
// field that is drawn.
#include <cmath>

#include "colorbar_ticks.hpp"
#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "pooled_percentiles.hpp"
#include "render_state.hpp"
#include "scaling_factors.hpp"

namespace plixa::map_charts {
namespace {

std::string f3(double value) { return format_fixed(value, 3); }

// The 1st and 99th percentile of the field's cells inside the region.
std::pair<double, double> field_band(MapRenderState& s) {
    // The pooled view below holds a bare pointer and a length into this vector, so the vector has
    // to stay alive and unresized until the percentiles are back.
    std::vector<double> cells = field_values_in_region(s);
    PooledValues pooled{{{cells.data(), cells.size(), false}}, false};
    std::vector<double> band;
    {
        // The percentile work reads plain C++ memory, so other Python threads may run meanwhile;
        // no Python object may be touched inside this block.
        py::gil_scoped_release release;
        band = pooled_percentiles(pooled, {1.0, 99.0});
    }
    return {band[0], band[1]};
}

py::handle numpy(const char* name) { return cached_attr("numpy", name); }

// Puts the model field and the observations on one 0..100 scale by multiplying both with the same
// factor, so that a marker and the field under it stay comparable. The factor is the unified one
// if set, otherwise one derived from this map's own data. Values are not clipped here.
void normalised_scale(MapRenderState& s) {
    // A difference that carries this key was scaled before it got here. Its factor is kept for the
    // label and the data are left alone, since a second multiplication would square the factor.
    if (s.is_diff_plot && s.config.contains("diff_scale_factor")) {
        s.scale_factor_for_label = s.config[py::str("diff_scale_factor")];
        if (s.debug)
            log::debug(s.tag + "Diff plot already scaled by " +
                       format_exp(as_double(s.scale_factor_for_label), 2) + ", not scaling again");
        // Differences can have either sign, so the range comes from the data's percentiles and not
        // from 0..100.
        std::tie(s.vmin, s.vmax) = field_band(s);
        return;
    }
    double factor;
    if (!s.unified_scale_factor.is_none()) {
        factor = as_double(s.unified_scale_factor);
        if (s.debug)
            log::info(s.tag + "Using UNIFIED scale_factor=" + format_exp(factor, 2) +
                      " (same for all experiments)");
    } else {
        py::list arrays;
        arrays.append(s.mod_vals);
        // An empty observation array is left out, so the factor then rests on the model field
        // alone.
        if (py::len(s.obs_vals) > 0) arrays.append(s.obs_vals);
        factor = unified_scaling_factor_from_data(arrays, py_str(s.variable), s.debug);
        if (s.debug)
            log::debug(s.tag + "Calculated per-plot scale_factor=" + format_exp(factor, 2));
    }
    s.scale_factor_for_label = py::float_(factor);
    // numpy.multiply returns a new array and the state is pointed at it; the array held before
    // keeps its values.
    s.mod_vals = numpy("multiply")(s.mod_vals, factor);
    if (py::len(s.obs_vals) > 0) s.obs_vals = numpy("multiply")(s.obs_vals, factor);
    s.vmin = 0.0;
    s.vmax = 100.0;
    if (s.debug)
        log::debug(s.tag + "Applied scale_factor=" + format_exp(factor, 2) + ", range [0, 100]");
}

// Takes field and observations to base-10 logarithms and sets the range in those units. A
// difference gets its range but no logarithm here. With a non-positive minimum the log flag is
// cleared before any array is changed, and vmin and vmax keep the values they came in with.
void logarithmic_scale(MapRenderState& s) {
    if (s.is_diff_plot) {
        std::tie(s.vmin, s.vmax) = field_band(s);
        if (s.debug)
            log::debug(s.tag + "Using log diff data: vmin=" + f3(s.vmin) + ", vmax=" + f3(s.vmax));
        return;
    }
    FieldSummary field = summarize_values(s.mod_vals);
    // Written as a negation so that a NaN minimum is refused too; a plain test for min <= 0 would
    // let it through. A single zero cell is enough to refuse the whole map.
    if (!(field.min > 0.0)) {
        log::warning(s.tag + "Cannot use log scale: data contains non-positive values");
        s.use_log_scale = false;
        return;
    }
    log::info(s.tag + "RIGHT BEFORE log10: mean=" + format_exp(field.mean, 6) +
              ", expected_log=log10(" + format_exp(field.mean, 6) +
              ")=" + f3(std::log10(field.mean)));
    s.mod_vals = numpy("log10")(s.mod_vals);
    if (py::len(s.obs_vals) > 0) {
        // Observations are taken to logarithms here, once; a value that is
        // not positive has none and is left out of the colours.
        Array<double> observed = Array<double>::ensure(numpy("asarray")(s.obs_vals, "float64"));
        // The result is one-dimensional and keeps one entry per observation, so each value still
        // lines up by index with its site's coordinates.
        py::array_t<double> logs(observed.size());
        std::size_t filtered = 0;
        for (py::ssize_t i = 0; i < observed.size(); ++i) {
            const double value = observed.data()[i];
            // NaN fails this test as well and is counted as filtered: the inputs 100, 0 and NaN
            // become 2, NaN and NaN, with filtered at 2.
            const bool positive = value > 0.0;
            logs.mutable_data()[i] = positive ? std::log10(value) : std::nan("");
            filtered += !positive;
        }
        s.obs_vals = logs;
        if (s.debug)
            log::debug(s.tag + "Transformed obs_vals to log10, filtered " +
                       std::to_string(filtered) + " non-positive values");
    }
    // The range has to be read after the transform, or the ticks and contour levels would be in
    // linear units while the data are logarithms.
    std::tie(s.vmin, s.vmax) = field_band(s);
    const double mean_log = summarize_values(s.mod_vals).mean;
    log::debug(s.tag + "AFTER log10 transform: mean=" + f3(mean_log) + ", vmin=" + f3(s.vmin) +
               ", vmax=" + f3(s.vmax));
    // Ten to the mean logarithm is the geometric mean, not the field's mean: cells of 1 and 100
    // give a mean log of 1 and so 10, where the plain mean is 50.5.
    if (s.use_burden)
        log::info(s.tag + "BURDEN log plot: mean log value = " + f3(mean_log) + " (10^" +
                  f3(mean_log) + " = " + format_exp(std::pow(10.0, mean_log), 6) + ")");
    if (s.debug)
        log::debug(s.tag + "Transformed data to log10(var): vmin=" + f3(s.vmin) +
                   ", vmax=" + f3(s.vmax));
}

}  // namespace

// Runs in four steps that build on each other: the range, then ticks and levels from it, then the
// norm for publication style, and last the masked copy that is drawn. With neither scale flag set,
// vmin and vmax are used as they arrive. The drawing stage reads the levels, the range and the
// masked field left here.
void set_colour_scale(MapRenderState& s) {
    s.show_features = s.publication_style;
    const bool show_minor_ticks = s.publication_style;
    s.scale_factor_for_label = py::none();
    if (s.use_normalized_scale)
        normalised_scale(s);
    else if (s.use_log_scale)
        logarithmic_scale(s);

    py::handle colors = cached_module("matplotlib.colors");
    // This continuous norm spans the range before any tick adjustment. It remains in force outside
    // publication style and is replaced below otherwise.
    s.norm = colors.attr("Normalize")(py::arg("vmin") = s.vmin, py::arg("vmax") = s.vmax);
    s.use_scientific_colorbar = s.publication_style;
    if (s.debug)
        log::debug(s.tag + "Settings: publication_style=" + flag_text(s.publication_style) +
                   ", features=" + flag_text(s.show_features) +
                   ", minor_ticks=" + flag_text(show_minor_ticks) +
                   ", contour_labels=False, log_scale=" + flag_text(s.use_log_scale));

    py::tuple ticks;
    double adjusted_low, adjusted_high;
    if (s.use_normalized_scale && !s.is_diff_plot) {
        ticks = normalized_scale_ticks_and_contours();
        s.tick_positions_temp = ticks[0];
        s.contour_levels = ticks[1];
        s.minor_tick_positions = ticks[2];
        if (s.debug)
            log::debug(s.tag + "Using fixed normalized scale: 0-100 with " +
                       std::to_string(py::len(ticks[0])) + " major ticks, " +
                       std::to_string(py::len(ticks[1])) + " contour levels");
    } else {
        // The two tick functions order their results differently: here the minor ticks are at 1
        // and the levels at 2, while the fixed scale above has levels at 1 and minor ticks at 2.
        // Positions 3 and 4 hold the adjusted ends in both.
        ticks = colorbar_ticks_and_levels(s.vmin, s.vmax, s.publication_style, py::int_(5));
        s.tick_positions_temp = ticks[0];
        s.minor_tick_positions = ticks[1];
        s.contour_levels = ticks[2];
    }
    adjusted_low = as_double(ticks[3]);
    adjusted_high = as_double(ticks[4]);

    if (s.publication_style) {
        if (s.debug)
            log::debug(s.tag + "Using adjusted range for equal-width segments: [" +
                       format_g(adjusted_low) + ", " + format_g(adjusted_high) + "] (was [" +
                       format_g(s.vmin) + ", " + format_g(s.vmax) + "])");
        // The state takes the adjusted ends because the observations are later clipped and
        // coloured with vmin and vmax.
        s.vmin = adjusted_low;
        s.vmax = adjusted_high;
        // Extending both ends adds a colour region below and above the levels, so 11 boundaries
        // need at least 10 + 2 = 12 colours in the map. Matplotlib does not accept clipping
        // together with an extension.
        s.norm = colors.attr("BoundaryNorm")(py::arg("boundaries") = s.contour_levels,
                                             py::arg("ncolors") = s.cmap.attr("N"),
                                             py::arg("clip") = false, py::arg("extend") = "both");
        if (s.debug)
            log::debug(s.tag + "Using BoundaryNorm with " +
                       std::to_string(py::len(s.contour_levels)) +
                       " boundaries for equal-width segments");
    }

    py::object masked = py::module_::import("numpy.ma");
    // The copy keeps the masks out of mod_vals, which stays complete for other uses. NaN and
    // infinite cells are hidden here.
    s.mod_vals_plot =
        masked.attr("masked_invalid")(numpy("array")(s.mod_vals, py::arg("copy") = true));
    if (s.publication_style && !s.is_diff_plot && s.vmin == 0.0 && py::len(s.contour_levels) > 1) {
        const double second = as_double(py::sequence(s.contour_levels)[1]);
        // With levels starting 0, 10 the threshold is 1: a cell of 0.9 is left blank and a cell of
        // exactly 1 is drawn. A second level that is not positive serves as the threshold itself.
        const double threshold = second > 0.0 ? second * 0.1 : second;
        s.mod_vals_plot =
            masked.attr("masked_where")(s.mod_vals_plot.attr("__lt__")(threshold), s.mod_vals_plot);
        if (s.debug)
            log::debug(s.tag + "Publication mode: masking values < " + format_g(threshold) +
                       " (10% of first contour level)");
    }
}

}  // namespace plixa::map_charts
