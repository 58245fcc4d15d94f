// The entry of the time-series plots: one saved station file read into its
// per-site series map and handed to the figure routines (and, for collocated
// data, to the statistics outputs).
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::series_charts {
namespace py = pybind11;

py::object process_time_series_plot_from_file(
    const py::object& data_file_base, const py::object& data_format,
    const py::object& model_files_dict, const py::object& plot_file_base,
    const py::object& save_plot_formats, const py::object& config, const py::object& plot_title,
    const py::object& variable, const py::object& tavg, const py::object& debug,
    const py::object& use_collocation);

}  // namespace plixa::series_charts
