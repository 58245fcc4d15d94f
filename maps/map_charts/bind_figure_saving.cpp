/*
 * Binds the helpers that write figures to disk, draw contour lines and look up experiment labels.
 * Lambdas are used where a switch must become a bool or where free keywords are collected; the
 * other functions are bound directly. Two entries save figures: one derives file names from a
 * base, suffix and formats, the other writes to one given path.
 */
#include <pybind11/pybind11.h>

#include "figure_saving.hpp"
#include "map_charts_bindings.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::map_charts {

void register_figure_saving(py::module_& m) {
    // Only publication_style is converted here; the formats, config and message stay Python
    // objects for save_plot_file to interpret. Leaving out plot_type_msg passes the string "plot".
    m.def(
        "_save_plot_file",
        [](py::object fig, py::object base_filename, py::object plot_suffix,
           py::object save_plot_formats, py::object publication_style, py::object config,
           py::object plot_type_msg) {
            return save_plot_file(fig, base_filename, plot_suffix, save_plot_formats,
                                  truthy(publication_style), config, plot_type_msg);
        },
        py::arg("fig"), py::arg("base_filename"), py::arg("plot_suffix"),
        py::arg("save_plot_formats"), py::arg("publication_style"), py::arg("config"),
        py::arg("plot_type_msg") = "plot",
        "Save `fig` once per format as <base><suffix>[_pub].<fmt> (bbox 'tight', pad 0.1 in,\n"
        "resolution from style's get_plot_dpi); returns the file names written.");
    m.def(
        "_save_figure_file",
        [](py::object fig, py::object path, py::kwargs keywords) {
            // save_figure receives the figure's savefig method rather than the figure itself.
            // Keywords other than fig and path are gathered into one dict: a call with dpi=150 and
            // format='png' passes both entries on together.
            return save_figure(fig.attr("savefig"), path, py::dict(keywords));
        },
        py::arg("fig"), py::arg("path"),
        "fig.savefig(path, **keywords), written to a temporary file beside `path` and renamed\n"
        "into place once complete (an interrupted save leaves the old file); the format is\n"
        "keywords' 'format', else the path's extension. Returns the path written.");
    m.def("_get_contour_line_styling", &contour_line_styling, py::arg("config"),
          "Style of contour lines over filled maps: color (config 'map_grid_color', default\n"
          "'#404040'), linewidth 0.5, alpha 0.6, zorder 3.");
    // The first parameter may be map axes or another map object, as its type is not checked at
    // this boundary. Leaving out transform passes None, and leaving out fmt passes "%g".
    m.def(
        "_add_contour_lines",
        [](py::object ax_or_m, py::object x, py::object y, py::object data,
           py::object contour_levels, py::object config, py::object show_labels,
           py::object transform, py::object fmt) {
            return add_contour_lines(ax_or_m, x, y, data, contour_levels, config,
                                     truthy(show_labels), transform, fmt);
        },
        py::arg("ax_or_m"), py::arg("x"), py::arg("y"), py::arg("data"), py::arg("contour_levels"),
        py::arg("config"), py::arg("show_labels") = false, py::arg("transform") = py::none(),
        py::arg("fmt") = "%g",
        "Contour lines at every third level (all of them below 6 levels); the contour set,\n"
        "or None when no level remains.");
    // Bound without a lambda, so the C++ function's own parameter types decide what Python may
    // pass.
    m.def("_get_experiment_label", &get_experiment_label, py::arg("exp_name"), py::arg("config"),
          "Display label of an experiment from config 'experiments' and 'exp_labels'\n"
          "(comma-separated, paired in order); the name itself when it has none.");
}

}  // namespace plixa::map_charts
