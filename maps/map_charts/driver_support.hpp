// What the map drivers and station maps share: numbers as float arrays for
// the kernels and Python's text forms of their messages.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "plixa/core/text.hpp"

namespace plixa::map_charts {
namespace py = pybind11;

// numpy.asarray(values) as a C-contiguous float32 array when it is float32,
// else as float64; numpy's own error for what is not numbers.
py::array float_values(py::handle values);
bool is_float32_array(const py::array& array);

// Runs body(typed pointer, size) over a float_values array.
template <class Body>
auto with_floats(const py::array& array, Body&& body) {
    if (is_float32_array(array)) {
        auto typed = py::reinterpret_borrow<py::array_t<float>>(array);
        return body(typed.data(), static_cast<std::size_t>(typed.size()));
    }
    auto typed = py::reinterpret_borrow<py::array_t<double>>(array);
    return body(typed.data(), static_cast<std::size_t>(typed.size()));
}

// str() of a Python object.
inline std::string text(py::handle value) { return py_str(value); }

}  // namespace plixa::map_charts
