/*
 * Turns Python sequences into plain vectors, numbers as doubles and dates as int64 nanoseconds.
 * Lists and tuples are read item by item through the C API, while other inputs go through numpy or
 * pandas. The date converter remembers between calls which object it saw at each position and the
 * value of each Timestamp, so lists sharing objects need fewer Python calls. One item of another
 * type sends the whole list to pandas.
 */
#include "plixa/core/series_lists.hpp"

#include <cmath>
#include <limits>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa {

// None and pandas.NA become NaN, so [1, None, 2.5] gives 1.0, NaN, 2.5. The what text serves only
// to name the input in error messages.
std::vector<double> number_values(py::handle values, const std::string& what) {
    std::vector<double> numbers;
    if (PyList_Check(values.ptr()) || PyTuple_Check(values.ptr())) {
        PyObject** begin = PySequence_Fast_ITEMS(values.ptr());
        const py::ssize_t size = PySequence_Fast_GET_SIZE(values.ptr());
        numbers.resize(static_cast<std::size_t>(size));
        for (py::ssize_t i = 0; i < size; ++i) {
            PyObject* item = begin[i];
            // Exact floats come first because they need neither the lookup of pandas.NA nor a
            // conversion that can fail.
            if (PyFloat_CheckExact(item)) {
                numbers[i] = PyFloat_AS_DOUBLE(item);
            } else if (item == Py_None || item == cached_attr("pandas", "NA").ptr()) {
                numbers[i] = std::numeric_limits<double>::quiet_NaN();
            } else if (PyFloat_Check(item) || PyLong_Check(item) || PyNumber_Check(item)) {
                // Passing the number check does not guarantee a conversion to double, so a failed
                // one raises the same error as an item that is no number.
                if (!try_as_double(item, numbers[i]))
                    throw py::type_error(what + " must hold numbers, not " + type_name(item));
            } else {
                throw py::type_error(what + " must hold numbers, not " + type_name(item));
            }
        }
        return numbers;
    }
    Array<double> array = as_array<double>(values);
    if (array.ndim() != 1) throw py::value_error(what + " must be one-dimensional");
    numbers.assign(array.data(), array.data() + array.size());
    return numbers;
}

// Returns false at the first item that is neither a Timestamp nor NaT. The vector is then only
// partly filled, and the caller must replace its contents.
bool DatetimeListConverter::read_timestamps(py::handle list, std::vector<std::int64_t>& out) {
    py::handle timestamp_type = cached_attr("pandas", "Timestamp");
    py::handle nat = cached_attr("pandas", "NaT");
    PyObject** items = PySequence_Fast_ITEMS(list.ptr());
    const std::size_t size = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(list.ptr()));
    out.resize(size);
    // The remembered positions only grow, so a short list does not discard what a longer one left
    // behind it. The null filler equals no list item.
    if (previous_objects_.size() < size) {
        previous_objects_.resize(size, nullptr);
        previous_values_.resize(size, 0);
    }
    for (std::size_t i = 0; i < size; ++i) {
        PyObject* item = items[i];
        // Compares identity, not value: the same object at the same position as last time needs no
        // lookup at all.
        if (previous_objects_[i] == item) {
            out[i] = previous_values_[i];
            continue;
        }
        std::int64_t value;
        auto known = known_.find(item);
        if (known != known_.end()) {
            value = known->second;
        } else if (item == nat.ptr()) {
            value = kNaT;
        } else if (Py_TYPE(item) == reinterpret_cast<PyTypeObject*>(timestamp_type.ptr())) {
            // The instant in nanoseconds since the epoch (UTC for aware times).
            value = py::handle(item).attr("value").cast<std::int64_t>();
            known_.emplace(item, value);
        } else {
            // The type test is exact, so plain datetimes, strings and subclasses of Timestamp all
            // end here.
            return false;
        }
        previous_objects_[i] = item;
        previous_values_[i] = value;
        out[i] = value;
    }
    return true;
}

std::vector<std::int64_t> DatetimeListConverter::convert(py::handle values) {
    std::vector<std::int64_t> nanoseconds;
    if (PyList_Check(values.ptr()) || PyTuple_Check(values.ptr())) {
        // The objects read stay alive while remembered.
        kept_.push_back(py::reinterpret_borrow<py::object>(values));
        if (read_timestamps(values, nanoseconds)) return nanoseconds;
    }
    py::object to_datetime =
        py::reinterpret_borrow<py::object>(cached_attr("pandas", "to_datetime"));
    py::object parsed;
    try {
        parsed = to_datetime(values);
    } catch (py::error_already_set& error) {
        // Aware times of several zones: read them all in UTC.
        if (!error.matches(PyExc_ValueError)) throw;
        parsed = to_datetime(values, py::arg("utc") = true);
    }
    py::object index = cached_attr("pandas", "DatetimeIndex")(parsed);
    // Converting to no zone keeps the instant and drops the zone: 02:00 at +02:00 becomes 00:00,
    // in line with the UTC value read from a Timestamp.
    if (!index.attr("tz").is_none()) index = index.attr("tz_convert")(py::none());
    Array<std::int64_t> stamps = as_array<std::int64_t>(index.attr("asi8"));
    // Replaces whatever an abandoned read_timestamps left in the vector.
    nanoseconds.assign(stamps.data(), stamps.data() + stamps.size());
    return nanoseconds;
}

}  // namespace plixa
