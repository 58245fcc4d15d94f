// Saving a figure once per image format, the common style of contour lines
// and the display labels of experiments.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::map_charts {
namespace py = pybind11;

// Writes `fig` as <base><suffix>[_pub].<fmt> for every format; the names
// written, in order.
py::list save_plot_file(py::handle fig, py::handle base_filename, py::handle plot_suffix,
                        py::handle save_plot_formats, bool publication_style, py::handle config,
                        py::handle plot_type_msg);

py::dict contour_line_styling(py::handle config);

py::object add_contour_lines(py::handle axes, py::handle x, py::handle y, py::handle data,
                             py::handle contour_levels, py::handle config, bool show_labels,
                             py::handle transform, py::handle fmt);

py::object get_experiment_label(py::handle exp_name, py::handle config);

}  // namespace plixa::map_charts
