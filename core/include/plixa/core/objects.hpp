#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// Python's truth value of `value` (`if value:`); an object whose truth test
// fails (a numpy array of several values, say) raises its own error.
inline bool truthy(py::handle value) {
    int result = PyObject_IsTrue(value.ptr());
    if (result < 0) throw py::error_already_set();
    return result == 1;
}

}  // namespace plixa
