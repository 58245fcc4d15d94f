// Bias figures of collocated station series (model minus observation): the
// regional bias per experiment with the spread of the station biases, and
// per-station bias figures.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::series_charts {
namespace py = pybind11;

// The regional bias figure, then (with show_stations) one per station.
py::object plot_station_timeseries_bias(const py::object& config, const py::object& data,
                                        const py::object& data_file_base,
                                        const py::object& data_format,
                                        const py::object& model_files_dict,
                                        const py::object& plot_file_base,
                                        const py::object& save_plot_formats,
                                        const py::object& plot_title, const py::object& variable,
                                        const py::object& unit, const py::object& tavg, bool debug);

// One figure per station: each experiment's bias with a band of plus and
// minus its RMSE. True when every station was handled; None without any
// experiment.
py::object plot_station_bias_collocation(
    const py::object& config, const py::object& data, const py::object& data_file_base,
    const py::object& data_format, const py::object& model_files_dict,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug);

}  // namespace plixa::series_charts
