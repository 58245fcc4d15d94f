#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// Copies of the task configuration for an operation that changes keys:
// `py::dict(config)` of a dict is the same object, so a key set or removed
// on it would reach the caller and every later step of the run.

// `config.copy()` (the mapping's own shallow copy, keeping its type), or a
// new dict of its items for a mapping without `copy`. Needs the GIL.
py::object mapping_copy(py::handle config);

// The settings of a conversion of observed values: the configuration
// without the model-side unit factor `unit_fac` (a copy when it holds one;
// the mapping itself, or None, otherwise).
py::object without_unit_factor(py::handle config);

}  // namespace plixa
