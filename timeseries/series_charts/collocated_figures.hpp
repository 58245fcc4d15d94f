// The figures of collocated station series: the regional mean of the
// observations with the station range and, per experiment, the mean over
// the stations that pair with an observation; then one figure per station.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::series_charts {
namespace py = pybind11;

py::object plot_station_timeseries_collocation(
    const py::object& config, const py::object& data, const py::object& data_file_base,
    const py::object& data_format, const py::object& model_files_dict,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug, const py::object& log_y_axis);

}  // namespace plixa::series_charts
