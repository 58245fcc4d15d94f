/*
 * Collects a table column cell by cell and settles its dtype only at the end. Each row has a state
 * code that tells how to read its cell, and two flags, which the setters can only clear, record
 * whether int64 or float64 is still possible. The setters do not check the row, so the column must
 * be sized first.
 */
#include "table_columns.hpp"

#include <cmath>
#include <limits>

#include "dataset_support.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::stations {

void CellColumn::resize(std::size_t rows) {
    numbers_.assign(rows, std::numeric_limits<double>::quiet_NaN());
    objects_.assign(rows, py::object());
    state_.assign(rows, 0);
}

// A double rules out int64 for the whole column, even when its value is whole, such as 3.0.
void CellColumn::set_number(std::size_t row, double value) {
    numbers_[row] = value;
    state_[row] = 1;
    all_integers_ = false;
}

void CellColumn::set(std::size_t row, py::handle value) {
    if (value.is_none()) {
        state_[row] = 2;
        all_integers_ = false;
        return;
    }
    PyObject* p = value.ptr();
    if (PyFloat_Check(p)) {
        numbers_[row] = PyFloat_AS_DOUBLE(p);
        state_[row] = 1;
        all_integers_ = false;
        return;
    }
    // Python's bool is a subclass of int, so True would pass the first test; it has to end up as
    // an object cell.
    if (PyLong_Check(p) && !PyBool_Check(p)) {
        numbers_[row] = PyLong_AsDouble(p);
        if (PyErr_Occurred()) throw py::error_already_set();
        state_[row] = 1;
        // A double cannot hold 9007199254740993 exactly, so the int64 output is read from this
        // object.
        objects_[row] = py::reinterpret_borrow<py::object>(value);  // kept for int64
        return;
    }
    if (!PyBool_Check(p) && !py::isinstance(value, cached_attr("numpy", "bool_")) &&
        is_real_number(value)) {
        numbers_[row] = as_double(value);
        state_[row] = 1;
        all_integers_ = all_integers_ && py::isinstance(value, cached_attr("numpy", "integer"));
        if (all_integers_) objects_[row] = py::reinterpret_borrow<py::object>(value);
        return;
    }
    objects_[row] = py::reinterpret_borrow<py::object>(value);
    state_[row] = 3;
    only_numbers_ = false;
    all_integers_ = false;
}

py::array CellColumn::to_array() const {
    const std::size_t n = state_.size();
    bool complete = true;
    for (char s : state_) complete = complete && s == 1;
    // A single missing cell is enough to leave int64: 1, 2 and None become 1.0, 2.0 and NaN below.
    if (only_numbers_ && all_integers_ && complete && n > 0) {
        py::array_t<std::int64_t> out(static_cast<py::ssize_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            out.mutable_data()[i] = objects_[i].cast<std::int64_t>();
        return std::move(out);
    }
    bool any_none = false;
    for (char s : state_) any_none = any_none || s == 2;
    bool all_none = n > 0;
    for (char s : state_) all_none = all_none && s == 2;
    // A column of None alone stays an object column, while one without rows becomes an empty
    // float64 array.
    if (only_numbers_ && !all_none) {
        py::array_t<double> out(static_cast<py::ssize_t>(n));
        std::copy(numbers_.begin(), numbers_.end(), out.mutable_data());
        return std::move(out);
    }
    std::vector<PyObject*> cells(n);
    py::object nan = py::float_(std::numeric_limits<double>::quiet_NaN());
    // Owns the floats made below, since cells holds bare pointers; it must live until
    // object_column has taken its references.
    std::vector<py::object> keep;
    for (std::size_t i = 0; i < n; ++i) {
        switch (state_[i]) {
            case 0: cells[i] = nan.ptr(); break;
            case 1:
                keep.push_back(objects_[i] ? objects_[i] : py::float_(numbers_[i]));
                cells[i] = keep.back().ptr();
                break;
            case 2: cells[i] = Py_None; break;
            default: cells[i] = objects_[i].ptr(); break;
        }
    }
    (void)any_none;
    return object_column(cells);
}

py::array object_column(const std::vector<PyObject*>& cells) {
    py::array out = cached_attr("numpy", "empty")(cells.size(), py::arg("dtype") = "object");
    auto** data = static_cast<PyObject**>(out.mutable_data());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The array owns one reference per cell, and the entry that numpy put there is released
        // before it is overwritten.
        Py_INCREF(cells[i]);
        Py_XDECREF(data[i]);
        data[i] = cells[i];
    }
    return out;
}

}  // namespace plixa::stations
