#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include "plixa/pure/time.hpp"

namespace plixa {
namespace py = pybind11;

// A contiguous numpy array of T; conversions (dtype casts, copies of
// non-contiguous input) happen once, in numpy, before a C++ loop runs.
template <class T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// numpy.asarray(obj) as a contiguous T array (a Series, a list or an array).
// Input numpy cannot convert (text where numbers are wanted, say) raises
// numpy's own error (ValueError, TypeError) instead of giving an empty array.
template <class T>
Array<T> as_array(py::handle obj) {
    return Array<T>(py::reinterpret_borrow<py::object>(obj));
}

// The values of a pandas Series as float64, missing values NaN. A float64
// Series is read in place (a view of its data: read it, do not write it);
// any other kind is converted into a new array.
Array<double> series_values(py::handle series);

// Datetime values (Series, DatetimeIndex, datetime64 array) as int64
// nanoseconds since the epoch; NaT is kNaT (plixa/pure/time.hpp).
Array<std::int64_t> datetime_ns(py::handle values);

// A read-only view of a contiguous buffer that a C++ loop can walk while the
// GIL is released. The array must stay alive for the view's lifetime.
template <class T>
struct ConstSpan {
    const T* data;
    py::ssize_t size;
    const T* begin() const { return data; }
    const T* end() const { return data + size; }
    const T& operator[](py::ssize_t i) const { return data[i]; }
};

template <class T>
ConstSpan<T> span(const Array<T>& array) {
    return {array.data(), array.size()};
}

}  // namespace plixa
