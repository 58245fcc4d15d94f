// Registration functions of the matched module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::matched {
namespace py = pybind11;

void register_matched_files(py::module_& m);

}  // namespace plixa::matched
