// Registration functions of the io module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::io {
namespace py = pybind11;

void register_station_table_reading(py::module_& m);
void register_station_table_writing(py::module_& m);
void register_regional_means(py::module_& m);

}  // namespace plixa::io
