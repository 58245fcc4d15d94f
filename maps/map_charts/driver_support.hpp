// What the map drivers and station maps share: numbers as float arrays for
// the kernels, Python's text forms of their messages, tracebacks on the
// standard error stream, and figures closed when a later step fails.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "plixa/core.hpp"

namespace plixa::maps {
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

// format(value, spec) of a number ("{:.6e}" and the like); "nan" and "inf"
// as Python writes them.
std::string formatted(double value, const char* spec);

// str() of a Python object.
inline std::string text(py::handle value) { return py_str(value); }

// traceback.print_exception of a captured failure, to sys.stderr as it is
// at the time of the call.
void print_traceback(const Failure& failure);

// "".join(traceback.format_exception(...)) of a captured failure.
std::string traceback_text(const Failure& failure);

// Runs body(); when it fails the figure is closed before the failure
// propagates.
template <class Body>
auto closing_figure_on_failure(py::handle figure, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        cached_attr("matplotlib.pyplot", "close")(figure);
        throw;
    }
}

}  // namespace plixa::maps
