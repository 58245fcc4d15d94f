// The statistics outputs of collocated station series: the regional
// statistics file beside the station file and its charts.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::series_charts {
namespace py = pybind11;

py::object extend_process_time_series_with_stats(const py::object& data_file_base,
                                                 const py::object& variable, const py::object& tavg,
                                                 const py::object& debug,
                                                 const py::object& use_collocation,
                                                 const py::object& save_plot_formats,
                                                 const py::object& data, const py::object& config);

// _sanitize_filename: a text made fit for a file name; anything else
// returned as it is.
py::object sanitize_filename_object(const py::object& name);

}  // namespace plixa::series_charts
