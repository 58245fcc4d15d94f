/*
 * Writes a figure to one file per format, draws thinned contour lines over a map and looks up
 * experiment labels. The drawing function takes its color, width, opacity and stacking order from
 * the shared style dict, so a change there reaches the lines drawn here. Everything works on
 * Python objects, so the GIL must be held throughout.
 */
#include "figure_saving.hpp"

#include <map>
#include <vector>

#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::map_charts {

py::list save_plot_file(py::handle fig, py::handle base_filename, py::handle plot_suffix,
                        py::handle save_plot_formats, bool publication_style, py::handle config,
                        py::handle plot_type_msg) {
    py::list saved;
    // The stem already ends in the dot, so the format follows directly: base "map", suffix "_mean"
    // and publication style give "map_mean_pub.png" for "png".
    const std::string stem =
        py_str(base_filename) + py_str(plot_suffix) + (publication_style ? "_pub." : ".");
    for (py::handle fmt : save_plot_formats) {
        py::str filename = str_from_utf8(stem + py_str(fmt));
        // Asked for inside the loop because the resolution may depend on the format.
        py::object dpi = module_attr("get_plot_dpi")(config, fmt);
        py::dict keywords;
        keywords["format"] = fmt;
        keywords["bbox_inches"] = "tight";
        keywords["dpi"] = dpi;
        keywords["pad_inches"] = 0.1;
        save_figure(fig.attr("savefig"), filename, keywords);
        log::info("Saved " + py_str(plot_type_msg) + ": " + py_str(filename));
        saved.append(filename);
    }
    return saved;
}

// A new dict is built on each call, so a caller may change its copy without affecting later ones.
// The color alone can be configured, and the default also applies when no configuration is given.
py::dict contour_line_styling(py::handle config) {
    py::object color = ConfigView(config).given()
                           ? ConfigView(config).get("map_grid_color", "#404040")
                           : py::str("#404040");
    py::dict style;
    style["color"] = color;
    style["linewidth"] = 0.5;
    style["alpha"] = 0.6;
    style["zorder"] = 3;
    return style;
}

// Returns the contour set, or None when there are no levels to draw, so callers must handle both.
py::object add_contour_lines(py::handle axes, py::handle x, py::handle y, py::handle data,
                             py::handle contour_levels, py::handle config, bool show_labels,
                             py::handle transform, py::handle fmt) {
    py::dict style = contour_line_styling(config);
    py::list levels = py::list(py::reinterpret_borrow<py::object>(contour_levels));
    py::list line_levels;
    // Up to 5 levels are all drawn; from 6 on, every third is taken, starting with the first. 6
    // levels give 2 lines (indices 0 and 3), 10 give 4 (0, 3, 6, 9).
    if (levels.size() < 6) {
        line_levels = levels;
    } else {
        for (std::size_t i = 0; i < levels.size(); i += 3) line_levels.append(levels[i]);
    }
    log::debug("_add_contour_lines: " + std::to_string(levels.size()) + " input levels → " +
               std::to_string(line_levels.size()) +
               " line levels, styling: color=" + py_str(style["color"]) +
               ", linewidth=" + py_str(style["linewidth"]) + ", alpha=" + py_str(style["alpha"]));
    // Reached only for empty input, because thinning always keeps the first level.
    if (line_levels.size() == 0) {
        log::warning("_add_contour_lines: line_levels is empty, returning None");
        return py::none();
    }
    py::dict keywords;
    keywords["levels"] = line_levels;
    keywords["colors"] = style["color"];
    keywords["linewidths"] = style["linewidth"];
    keywords["alpha"] = style["alpha"];
    keywords["zorder"] = style["zorder"];
    // Left out when None, so that the axes apply their own default instead of receiving an
    // explicit None.
    if (!transform.is_none()) keywords["transform"] = transform;
    py::object contours = axes.attr("contour")(x, y, data, **keywords);
    py::object drawn = contours.attr("levels");
    const std::size_t count = py::len(drawn);
    log::debug("_add_contour_lines: contour() returned " + std::to_string(count) +
               " levels drawn, level values=" +
               (count < 10 ? py_str(drawn) : std::to_string(count) + " levels"));
    if (show_labels)
        axes.attr("clabel")(contours, py::arg("inline") = true, py::arg("fontsize") = 8,
                            py::arg("fmt") = fmt);
    return contours;
}

py::object get_experiment_label(py::handle exp_name, py::handle config) {
    // None and the empty string both give an empty label, without building the label map.
    if (!truthy(exp_name)) return py::str("");
    return experiment_label(experiment_label_map(config, kLabelsUpToShorterList), exp_name);
}

}  // namespace plixa::map_charts
