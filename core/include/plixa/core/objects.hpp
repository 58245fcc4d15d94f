#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

namespace plixa {
namespace py = pybind11;

// Python's truth value of `value` (`if value:`); an object whose truth test
// fails (a numpy array of several values, say) raises its own error.
inline bool truthy(py::handle value) {
    int result = PyObject_IsTrue(value.ptr());
    if (result < 0) throw py::error_already_set();
    return result == 1;
}

// Whether `value` is missing: None, or a value of length zero (an empty
// mapping, list or table). The length is taken, so a value that has none
// raises Python's TypeError ("object of type 'int' has no len()").
inline bool is_missing(py::handle value) {
    if (value.is_none()) return true;
    const Py_ssize_t length = PyObject_Length(value.ptr());
    if (length < 0) throw py::error_already_set();
    return length == 0;
}

// The value of a number as a double (its `__float__`, or `__index__` for
// an integer-like value), with Python's error for anything else (TypeError
// "must be real number, not str": text is not parsed, unlike float("1.5"));
// a number too large for a double raises OverflowError.
inline double as_double(py::handle value) {
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return number;
}

// The same where a value that is no number is no error: false (the error
// cleared) instead of raising.
inline bool try_as_double(py::handle value, double& number) {
    number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// `a, b, ... = value` with `count` targets: the items of an iterable, or the
// TypeError / ValueError Python's unpacking raises ("not enough values to
// unpack (expected 4, got 3)").
std::vector<py::object> unpack_exactly(py::handle value, std::size_t count);

// `key in container` (dicts and sets answered without a method call; a
// failing test raises the container's own error).
bool contains(py::handle container, py::handle key);
bool contains(py::handle container, const char* key);

// `a == b` as `in` and list.index compare: an object equals itself, any
// other pair is compared and the result's truth taken (a comparison or truth
// test that fails raises its own error).
bool equals(py::handle a, py::handle b);

// `mapping.get(key, fallback)` (plain dicts without a method call).
py::object get(py::handle mapping, py::handle key, py::handle fallback = py::none());
py::object get(py::handle mapping, const char* key, py::handle fallback = py::none());

}  // namespace plixa
