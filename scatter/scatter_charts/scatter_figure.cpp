/*
 * Draws one scatter figure of experiment against reference values and saves it in each requested
 * format. create_scatter_plot has the pairs prepared and their statistics computed, and
 * draw_figure passes the same pairs, statistics and axis limits through points, lines, labels,
 * statistics box and saving. That order matters, as the legend and the files can show only what
 * was drawn before them. The figure must stay pyplot's current one throughout, because the colour
 * bar, layout and save calls go through pyplot. Publication style changes fonts, point colours,
 * fitted line, legend and file name together.
 */
#include <pybind11/numpy.h>

#include <cmath>
#include <string>

#include "plixa/core/config.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "scatter_plot.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

using namespace pybind11::literals;

// Publication style's fonts, for the scatter figure only.
py::dict publication_fonts() {
    // These are defaults. Calls that pass their own font size or family, such as the title and the
    // axis labels, override them, while the tick labels of the main axes take theirs from here.
    py::dict fonts;
    fonts["font.family"] = "serif";
    fonts["font.size"] = 14;
    fonts["axes.labelsize"] = 16;
    fonts["axes.titlesize"] = 18;
    fonts["xtick.labelsize"] = 14;
    fonts["ytick.labelsize"] = 14;
    fonts["legend.fontsize"] = 12;
    return fonts;
}

void draw_points(const ScatterRequest& request, const PreparedPairs& prepared, py::handle axes) {
    // The plain style uses one look for all points and so skips the density computation.
    if (!truthy(request.publication_style)) {
        axes.attr("scatter")(prepared.ref, prepared.exp, "s"_a = 20, "alpha"_a = 0.5,
                             "edgecolors"_a = "black", "linewidth"_a = 0.5);
        return;
    }
    // The sorted arrays belong together: the densities follow the new point order, so combining
    // them with the prepared arrays would colour the wrong points. matplotlib paints points in
    // array order, so this order also decides which ones lie on top.
    const DensitySorted sorted = sort_by_density(prepared.ref, prepared.exp);
    py::object points =
        axes.attr("scatter")(sorted.ref, sorted.exp, "c"_a = sorted.density, "s"_a = 20,
                             "cmap"_a = "viridis", "alpha"_a = 0.6, "edgecolors"_a = "none");
    // The divider cuts the bar's room out of the plot's own axes, so the bar keeps their height
    // even after draw_lines sets an equal aspect.
    py::object divider = own_global("make_axes_locatable")(axes);
    py::object bar_axes =
        divider.attr("append_axes")("right", "size"_a = "2.5%", "pad"_a = 0.08,
                                    "axes_class"_a = cached_attr("matplotlib.axes", "Axes"));
    bar_axes.attr("grid")(false);  // a styled axes grid would sit over the colours
    py::object bar = pyplot("colorbar")(points, "cax"_a = bar_axes, "extend"_a = "both",
                                        "spacing"_a = "uniform");
    bar.attr("set_label")("Point Density", "fontsize"_a = 12, "fontfamily"_a = "serif");
    bar.attr("ax").attr("tick_params")("labelsize"_a = 10);
}

void draw_lines(const ScatterRequest& request, const ScatterStatistics& stats,
                std::pair<double, double> limits, py::handle axes) {
    py::list ends;
    ends.append(limits.first);
    ends.append(limits.second);
    // The same two ends serve as x and y. The zorder lifts the line above the points, and its
    // label shows only in publication style, where finish_and_save adds the legend.
    axes.attr("plot")(ends, ends, "k--", "linewidth"_a = 2, "label"_a = "1:1 line", "zorder"_a = 5);
    // A constant reference has no fitted line.
    if (truthy(request.publication_style) && std::isfinite(stats.slope) &&
        std::isfinite(stats.intercept)) {
        // A straight line needs only its two end points: slope 0.8 and intercept 1 over limits 0
        // to 10 give the heights 1 and 9.
        py::list fitted;
        fitted.append(stats.slope * limits.first + stats.intercept);
        fitted.append(stats.slope * limits.second + stats.intercept);
        axes.attr("plot")(ends, fitted, "r-", "linewidth"_a = 2, "zorder"_a = 6,
                          "label"_a = "Fit: y=" + format_value(stats.slope, ".2f") + "x+" +
                                      format_value(stats.intercept, ".2f"));
    }
    // Equal limits and an equal aspect make the plot square, with the 1:1 line as its diagonal.
    // Explicit limits also stop matplotlib from choosing its own range from the data.
    axes.attr("set_xlim")(limits.first, limits.second);
    axes.attr("set_ylim")(limits.first, limits.second);
    axes.attr("set_aspect")("equal", "adjustable"_a = "box");
}

void draw_labels(const ScatterRequest& request, const PreparedPairs& prepared, py::handle axes) {
    py::object format_variable_name = map_charts_attr("format_variable_name");
    py::object format_unit_scientific = map_charts_attr("format_unit_scientific");
    py::module_ style_module = import_now("plixa.py.style");

    const std::string variable = text(format_variable_name(request.variable));
    // Without a unit the formatter is not called, and the brackets in the labels stay empty.
    const std::string unit =
        truthy(prepared.unit) ? text(format_unit_scientific(prepared.unit)) : std::string();
    const std::string quantity = variable + " [" + unit + "]";
    std::string axis_label;
    // The log label takes precedence over a scale factor, so the power of ten is written only on a
    // linear plot.
    if (request.use_log_scale) {
        axis_label = "log$_{10}$ " + quantity;
    } else if (!prepared.applied_factor.is_none()) {
        // Python's round(): halves to even, an error for a factor whose
        // logarithm is not a finite number.
        py::object exponent = py::module_::import("builtins")
                                  .attr("round")(numpy_attr("log10")(prepared.applied_factor));
        // A factor of 1000 gives the exponent 3; a factor of 5000 has the logarithm 3.699 and is
        // labelled with 4, so the label shows the nearest power and not the exact factor.
        axis_label = "$10^{" + text(exponent) + "}$ " + quantity;
    } else {
        axis_label = quantity;
    }
    if (truthy(request.debug))
        log::debug("Scatter axis labels: unit='" + text(prepared.unit) + "', unit_formatted='" +
                   unit + "', scale_factor=" + text(prepared.applied_factor) + ", axis_label='" +
                   axis_label + "'");
    // Reference on x and experiment on y share one quantity text, as both are drawn in the same
    // unit and scale.
    for (auto [setter, label] :
         {std::pair{"set_xlabel", request.ref_label}, std::pair{"set_ylabel", request.exp_label}})
        axes.attr(setter)(text(label) + " " + axis_label, "fontsize"_a = 16,
                          "fontfamily"_a = "serif", "color"_a = "#404040");

    const std::string region = text(style_module.attr("get_readable_region_name")(request.region));
    const std::string dates = date_text(request.start_date, "%Y-%m-%d") + " to " +
                              date_text(request.end_date, "%Y-%m-%d");
    // A time_avg of "monthly" reads "monthly average"; an empty or None value leaves just
    // "average".
    const std::string time_label =
        truthy(request.time_avg) ? text(request.time_avg) + " average" : std::string("average");
    const char* kind = request.use_burden ? "Burden" : "Surface";
    const char* scale = request.use_normalized_scale ? " (Normalized Scale)"
                        : request.use_log_scale      ? " (Log Scale)"
                                                     : "";
    // The experiment on the y axis is named first and the reference on the x axis second. The line
    // break puts variable and dates on a second line.
    axes.attr("set_title")(region + ": " + kind + " Scatter " + text(request.exp_label) + " vs " +
                               text(request.ref_label) + scale + "\n" + variable + " (" + dates +
                               ", " + time_label + ")",
                           "fontsize"_a = 16, "fontfamily"_a = "serif", "pad"_a = 15);
}

void draw_statistics_box(const ScatterRequest& request, const PreparedPairs& prepared,
                         const ScatterStatistics& stats, py::handle axes) {
    // The box shows by default: without a configuration, or when the configuration lacks the key,
    // the answer is true.
    const bool show =
        truthy(request.config) ? ConfigView(request.config).flag("map_show_stats", true) : true;
    if (!show) return;
    // N counts the prepared pairs, the same arrays the statistics come from. RMSE and bias use
    // exponent form so that very small quantities stay readable: 0.00000123 shows as 1.230e-06,
    // where three fixed decimals would show 0.000.
    const std::string box = "N = " + std::to_string(py::len(prepared.ref)) +
                            "\nR = " + format_value(stats.r, ".3f") +
                            "\nSlope = " + format_value(stats.slope, ".3f") +
                            "\nRMSE = " + format_value(stats.rmse, ".3e") +
                            "\nBias = " + format_value(stats.bias, ".3e");
    // transAxes reads the position as fractions of the axes, so the box sits in the upper left
    // corner whatever the data range. Top alignment makes the text grow downwards from there.
    axes.attr("text")(
        0.05, 0.95, box, "transform"_a = axes.attr("transAxes"), "verticalalignment"_a = "top",
        "fontsize"_a = 12, "fontfamily"_a = "serif",
        "bbox"_a = py::dict("boxstyle"_a = "round", "facecolor"_a = "white", "alpha"_a = 0.8,
                            "edgecolor"_a = "grey", "linewidth"_a = 1));
}

void finish_and_save(const ScatterRequest& request, py::handle axes) {
    const bool publication = truthy(request.publication_style);
    if (publication) {
        axes.attr("grid")(true, "which"_a = "both", "linestyle"_a = "--", "linewidth"_a = 0.5,
                          "color"_a = "grey", "alpha"_a = 0.3);
        axes.attr("minorticks_on")();
        axes.attr("legend")("loc"_a = "lower right", "fontsize"_a = 12, "framealpha"_a = 0.9);
    } else {
        axes.attr("grid")(true, "linestyle"_a = "--", "alpha"_a = 0.5);
    }
    // The layout is fitted only now, when title, labels and colour bar are in place and their
    // sizes count.
    pyplot("tight_layout")();

    const std::string base = text(request.plot_file_base);
    for (py::handle format : request.save_plot_formats) {
        // A base "no2" with format "png" gives "no2_pub.png" in publication style and "no2.png"
        // otherwise, so the two styles do not overwrite each other.
        const std::string output_file = base + (publication ? "_pub." : ".") + text(format);
        if (truthy(request.debug))
            log::debug("Saving scatter plot: base='" + base + "', pub=" +
                       text(request.publication_style) + ", file='" + output_file + "'");
        // The resolution is asked for inside the loop because it can depend on the format as well
        // as on the configuration.
        py::object dpi = own_global("get_plot_dpi")(request.config, format);
        py::dict keywords;
        keywords["dpi"] = dpi;
        keywords["bbox_inches"] = "tight";
        save_figure(pyplot("savefig"), str_from_utf8(output_file), keywords);
        log::info("Saved scatter plot: " + output_file);
    }
}

void draw_figure(const ScatterRequest& request, const PreparedPairs& prepared,
                 const ScatterStatistics& stats) {
    py::object figure = pyplot("figure")("figsize"_a = py::make_tuple(8, 8));
    // The figure stays current until it is closed, also when a step fails.
    run_finally(
        [&] {
            py::object axes = figure.attr("add_subplot")(111);
            // The limits are computed once, before drawing, so that the lines end exactly where
            // the axes do.
            const std::pair<double, double> limits = axis_limits(request, prepared, stats);
            draw_points(request, prepared, axes);
            draw_lines(request, stats, limits, axes);
            draw_labels(request, prepared, axes);
            draw_statistics_box(request, prepared, stats, axes);
            finish_and_save(request, axes);
        },
        [&] { pyplot("close")(figure); });
}

}  // namespace

// False means that prepare_pairs gave no usable pairs, and it returns before a figure is opened.
// The map module is reached first, so a failing import shows before any work on the data.
bool create_scatter_plot(const ScatterRequest& request) {
    // The label functions come from the map module, imported at each call.
    map_charts_attr("format_variable_name");

    PreparedPairs prepared;
    if (!prepare_pairs(request, prepared)) return false;
    // The statistics come from the prepared arrays, not from the request's raw values, so they
    // describe the points on the plot.
    const ScatterStatistics stats = statistics_of(prepared.ref, prepared.exp);

    if (truthy(request.publication_style)) {
        // rc_context puts the earlier settings back on leaving, so the fonts do not reach later
        // plots. Saving happens inside it too, since parts such as tick labels may be built only
        // when the figure is rendered.
        with_context(cached_attr("matplotlib", "rc_context")("rc"_a = publication_fonts()),
                     [&](const py::object&) { draw_figure(request, prepared, stats); });
    } else {
        draw_figure(request, prepared, stats);
    }

    if (truthy(request.debug))
        log::debug("Scatter plot statistics: R=" + format_value(stats.r, ".3f") + ", RMSE=" +
                   format_value(stats.rmse, ".3e") + ", Bias=" + format_value(stats.bias, ".3e"));
    return true;
}

}  // namespace plixa::scatter_charts
