// Registration functions of the stations module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

// The module's init function in stations_module.cpp calls each of these once, after the imported
// names and the warning flags are set on the same module object, so registration code can rely on
// them.
void register_time_frequency(py::module_& m);
void register_gridded_series(py::module_& m);
void register_station_series(py::module_& m);
void register_series_records(py::module_& m);
void register_station_values(py::module_& m);
void register_station_sources(py::module_& m);
void register_station_files(py::module_& m);
void register_station_driver(py::module_& m);
void register_collocation(py::module_& m);
void register_kernels(py::module_& m);

}  // namespace plixa::stations
