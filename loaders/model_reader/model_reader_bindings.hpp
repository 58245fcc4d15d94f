// Registration functions of the model_reader module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::model_reader {
namespace py = pybind11;

void register_model_loader(py::module_& m);
void register_kernels(py::module_& m);

}  // namespace plixa::model_reader
