// Registration functions of the series_charts module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::series_charts {
namespace py = pybind11;

void register_statistics_outputs(py::module_& m);
void register_time_series_entry(py::module_& m);
void register_station_figures(py::module_& m);
void register_collocated_figures(py::module_& m);
void register_bias_figures(py::module_& m);
void register_kernels(py::module_& m);

}  // namespace plixa::series_charts
