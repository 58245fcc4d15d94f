// Registration of the map plot drivers and station maps of
// plixa.py.map_charts, one register_<concept> per binding file.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

void register_dataset_difference(py::module_& m);
void register_station_maps(py::module_& m);
void register_map_drivers(py::module_& m);
void register_section_maps(py::module_& m);

}  // namespace plixa::map_charts
