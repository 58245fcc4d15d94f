// Registration functions of the averaging module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::averaging {
namespace py = pybind11;

void register_time_averaging(py::module_& m);

}  // namespace plixa::averaging
