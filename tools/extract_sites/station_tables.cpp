#include "station_tables.hpp"

#include <cmath>

#include "plixa/core.hpp"

namespace plixa::extract_sites {

const char* const kStationColumns[5] = {"site_id", "site_name", "latitude", "longitude",
                                        "altitude"};

namespace {

py::object column_index() {
    static py::object* columns = [] {
        py::list names;
        for (const char* name : kStationColumns) names.append(name);
        return new py::object(cached_attr("pandas", "Index")(names));
    }();
    return *columns;
}

}  // namespace

py::object empty_station_table() { return cached_attr("pandas", "DataFrame")(); }

py::object station_table_without_rows() {
    return cached_attr("pandas", "DataFrame")(py::arg("columns") = column_index());
}

py::object station_table(const py::array& ids, const py::array& names, const py::array& lat,
                         const py::array& lon, const py::array& alt, py::object index) {
    py::ssize_t n = ids.size();
    if (index.is_none()) index = cached_attr("pandas", "RangeIndex")(n);
    else index = cached_attr("pandas", "Index")(index);
    py::list arrays;
    for (const py::array* column : {&ids, &names, &lat, &lon, &alt}) arrays.append(*column);
    // The columns are finished numpy arrays of one length: the frame takes
    // them as they are, without pandas' checks and copies (a frame per file
    // of a large archive).
    return cached_attr("pandas", "DataFrame")
        .attr("_from_arrays")(arrays, py::arg("columns") = column_index(),
                              py::arg("index") = index, py::arg("verify_integrity") = false);
}

py::array object_array(const std::vector<PyObject*>& objects) {
    py::array result(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(objects.size())});
    auto** cells = static_cast<PyObject**>(result.mutable_data());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Py_INCREF(objects[i]);
        PyObject* previous = cells[i];
        cells[i] = objects[i];
        Py_XDECREF(previous);
    }
    return result;
}

Array<double> missing_values(std::size_t n) {
    Array<double> values(static_cast<py::ssize_t>(n));
    double* data = values.mutable_data();
    for (std::size_t i = 0; i < n; ++i) data[i] = NAN;
    return values;
}

ObjectColumn object_column(py::handle column) {
    ObjectColumn result;
    py::object values = py::reinterpret_borrow<py::object>(column);
    if (!py::isinstance<py::array>(column) && py::hasattr(column, "to_numpy"))
        values = column.attr("to_numpy")();
    result.values = py::array::ensure(values, py::array::c_style);
    if (!result.values || result.values.dtype().kind() != 'O' || result.values.ndim() != 1)
        result.values = cached_attr("numpy", "asarray")(values, py::arg("dtype") = "O")
                            .attr("reshape")(-1);
    result.values = py::array::ensure(result.values, py::array::c_style);
    result.cells = static_cast<PyObject* const*>(result.values.data());
    result.size = static_cast<std::size_t>(result.values.size());
    return result;
}

bool text_view(PyObject* cell, std::string_view& view) {
    if (!PyUnicode_Check(cell)) return false;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(cell, &size);
    if (data == nullptr) throw py::error_already_set();
    view = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool is_missing_cell(PyObject* cell) {
    if (cell == Py_None) return true;
    if (PyFloat_Check(cell)) return std::isnan(PyFloat_AS_DOUBLE(cell));
    if (PyUnicode_Check(cell) || PyLong_Check(cell)) return false;
    static PyObject* na = cached_attr("pandas", "NA").ptr();
    static PyObject* nat = cached_attr("pandas", "NaT").ptr();
    if (cell == na || cell == nat) return true;
    // numpy floating scalars (float32 NaN and the like).
    if (PyObject_HasAttrString(cell, "dtype") && PyNumber_Check(cell)) {
        double value = PyFloat_AsDouble(cell);
        if (value == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        return std::isnan(value);
    }
    return false;
}

py::object column_of(py::handle frame, const char* column) { return frame[py::str(column)]; }

py::object column_values(py::handle frame, const char* column) {
    py::object location = frame.attr("columns").attr("get_loc")(column);
    // A repeated column name gives a mask or a slice: frame[column] handles
    // that case.
    if (!py::isinstance<py::int_>(location) || !py::hasattr(frame, "_get_column_array"))
        return column_of(frame, column).attr("to_numpy")();
    return frame.attr("_get_column_array")(location);
}

Array<double> float_column(py::handle frame, const char* column) {
    return float_values(column_values(frame, column), frame, column);
}

Array<double> float_values(py::handle values, py::handle frame, const char* column) {
    if (py::isinstance<py::array>(values)) {
        py::dtype dtype = py::reinterpret_borrow<py::array>(values).dtype();
        if (dtype.kind() == 'f' && dtype.itemsize() == 8 &&
            py::reinterpret_borrow<py::array>(values).ndim() == 1)
            return as_array<double>(values);
    }
    return series_values(column_of(frame, column));
}

bool has_column(py::handle frame, const char* column) {
    return truthy(frame.attr("columns").attr("__contains__")(column));
}

std::size_t row_count(py::handle frame) { return py::len(frame); }

std::string percent_text(std::size_t count, std::size_t total) {
    if (total == 0) return "0.0";
    return format_fixed(static_cast<double>(count) / static_cast<double>(total) * 100.0, 1);
}

std::string file_name_of(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace plixa::extract_sites
