// The figures of a station series file that is not collocated: the regional
// mean with the station range, the stations on one panel, in groups or on a
// grid of panels, and one figure per station.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::series_charts {
namespace py = pybind11;

py::object plot_station_timeseries_grouped_or_subplots(
    const py::object& config, const py::object& data, const py::object& data_file_base,
    const py::object& data_format, const py::object& model_files_dict,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit, bool debug);

}  // namespace plixa::series_charts
