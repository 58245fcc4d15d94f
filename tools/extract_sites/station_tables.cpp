/*
 * Builds the station DataFrames from plain columns and reads DataFrames back as buffers that C++
 * loops can walk. On the way in, station_table packs cells and numbers into two arrays and hands
 * them to pandas' internal block manager, or to the ordinary DataFrame constructor where those
 * internals cannot be imported. On the way out, object_column and float_column turn a column into
 * object pointers or float64 values, and text_view gives the UTF-8 bytes of a cell. Pointers and
 * views handed out here own nothing, so the array or str behind them must outlive their use. The
 * column Index and the block constructor are looked up once and shared by later calls.
 */
#include "station_tables.hpp"

#include <cmath>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::extract_sites {

const char* const kStationColumns[5] = {"site_id", "site_name", "latitude", "longitude",
                                        "altitude"};

namespace {

// The Index is built on the first call and the same object serves later tables. It is allocated
// with new and not deleted, so no Python reference is dropped while the process shuts down.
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

namespace {

// Row labels as pandas holds them: a RangeIndex when they step evenly (the
// first rows of a file with one row per station and time step), else an
// integer Index.
py::object row_index(const std::vector<std::size_t>* labels, std::size_t n) {
    // An empty label list takes this path too, so front() and back() below have an element to
    // read.
    if (labels == nullptr || labels->empty()) return cached_attr("pandas", "RangeIndex")(n);
    const std::vector<std::size_t>& rows = *labels;
    // A single label has no gap to measure and takes step 1: label 7 becomes RangeIndex(7, 8, 1).
    std::size_t step = rows.size() > 1 ? rows[1] - rows[0] : 1;
    // Two equal labels give step 0, which a RangeIndex refuses; they go to the integer Index
    // instead.
    bool even = step > 0;
    for (std::size_t i = 1; even && i < rows.size(); ++i) even = rows[i] - rows[i - 1] == step;
    // The stop of a range is exclusive, hence the + 1: labels 0, 24, 48 give RangeIndex(0, 49,
    // 24), while 0, 24, 50 fail the loop above and become an integer Index.
    if (even) return cached_attr("pandas", "RangeIndex")(rows.front(), rows.back() + 1, step);
    Array<std::int64_t> values(static_cast<py::ssize_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        values.mutable_data()[i] = static_cast<std::int64_t>(rows[i]);
    return cached_attr("pandas", "Index")(values);
}

// pandas' block constructor for libraries that build frames from finished
// arrays (pandas.core.internals.api), or nothing where pandas lacks it.
py::object block_maker() {
    // The outcome of the first lookup is kept, None included, so a failed import is not retried
    // for each table.
    static py::object* maker = [] {
        py::object found = py::none();
        try {
            // Both names must import before the fast path is taken, because station_table also
            // needs BlockManager; a failure of either resets the result to None.
            found = py::module_::import("pandas.core.internals.api").attr("make_block");
            py::module_::import("pandas.core.internals").attr("BlockManager");
        } catch (py::error_already_set&) {
            found = py::none();
        }
        return new py::object(found);
    }();
    return *maker;
}

}  // namespace

py::object station_table(const std::vector<PyObject*>& ids, const std::vector<PyObject*>& names,
                         const double* lat, const double* lon, const double* alt,
                         const std::vector<std::size_t>* labels) {
    const std::size_t n = ids.size();
    const auto rows = static_cast<py::ssize_t>(n);
    // The frame's two blocks, filled here: the text columns (2 x n objects)
    // and the numbers (3 x n float64). A frame per file of a large archive
    // is built this way without pandas' checks and copies.
    py::array texts(py::dtype("O"), std::vector<py::ssize_t>{2, rows});
    // The array is row-major, so column c of station i sits at c * n + i: with n = 3, the name of
    // station 1 is cell 4.
    auto** cells = static_cast<PyObject**>(texts.mutable_data());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t column = 0; column < 2; ++column) {
            PyObject* cell = column == 0 ? ids[i] : names[i];
            // The array owns its cells, so each borrowed pointer gets a reference of its own. The
            // slot's former content is released with the null-tolerant form, as a new object array
            // may hold null or None.
            Py_INCREF(cell);
            PyObject*& slot = cells[column * n + i];
            Py_XDECREF(slot);
            slot = cell;
        }
    }
    Array<double> numbers(std::vector<py::ssize_t>{3, rows});
    double* out = numbers.mutable_data();
    // The values are copied, so the caller's buffers need not outlive the call.
    std::copy(lat, lat + n, out);
    std::copy(lon, lon + n, out + n);
    std::copy(alt, alt + n, out + 2 * n);
    py::object index = row_index(labels, n);

    py::object make_block = block_maker();
    // Without the block constructor the rows of the two arrays go in as named columns; their
    // insertion order sets the column order and must match kStationColumns.
    if (make_block.is_none()) {
        py::dict by_name;
        by_name["site_id"] = texts[py::int_(0)];
        by_name["site_name"] = texts[py::int_(1)];
        by_name["latitude"] = numbers[py::int_(0)];
        by_name["longitude"] = numbers[py::int_(1)];
        by_name["altitude"] = numbers[py::int_(2)];
        return cached_attr("pandas", "DataFrame")(by_name, py::arg("index") = index);
    }
    // The placement maps block rows to table columns: 0 and 1 are the texts, 2 to 4 the numbers. A
    // change to kStationColumns must be carried into both slices and the array shapes.
    py::object text_block =
        make_block(texts, py::arg("placement") = py::slice(0, 2, 1), py::arg("ndim") = 2);
    py::object number_block =
        make_block(numbers, py::arg("placement") = py::slice(2, 5, 1), py::arg("ndim") = 2);
    py::list axes;
    // The manager stores tables transposed, so the column axis comes before the row axis.
    axes.append(column_index());
    axes.append(index);
    // With verification off, pandas does not compare block shapes with the axes; ids, names,
    // coordinates and labels must already agree on n.
    py::object manager = cached_attr("pandas.core.internals", "BlockManager")(
        py::make_tuple(text_block, number_block), axes, py::arg("verify_integrity") = false);
    return cached_attr("pandas", "DataFrame")(manager);
}

py::array object_array(const std::vector<PyObject*>& objects) {
    py::array result(py::dtype("O"),
                     std::vector<py::ssize_t>{static_cast<py::ssize_t>(objects.size())});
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
    // A Series or extension array is converted by its own to_numpy; a numpy array is used
    // directly.
    if (!py::isinstance<py::array>(column) && py::hasattr(column, "to_numpy"))
        values = column.attr("to_numpy")();
    result.values = py::array::ensure(values, py::array::c_style);
    // Non-object or non-1-D values are boxed into a flat object array, whose new Python objects
    // belong to that array.
    if (!result.values || result.values.dtype().kind() != 'O' || result.values.ndim() != 1)
        result.values =
            cached_attr("numpy", "asarray")(values, py::arg("dtype") = "O").attr("reshape")(-1);
    // Indexing through cells needs contiguous memory, so a strided column is copied here. The
    // pointer is taken afterwards, from the array that result keeps.
    result.values = py::array::ensure(result.values, py::array::c_style);
    result.cells = static_cast<PyObject* const*>(result.values.data());
    result.size = static_cast<std::size_t>(result.values.size());
    return result;
}

bool text_view(PyObject* cell, std::string_view& view) {
    if (!PyUnicode_Check(cell)) return false;
    Py_ssize_t size = 0;
    // The bytes are cached inside the str object, so the view ends with that object. Text without
    // a UTF-8 form, such as a lone surrogate, raises.
    const char* data = PyUnicode_AsUTF8AndSize(cell, &size);
    if (data == nullptr) throw py::error_already_set();
    view = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool is_missing_cell(PyObject* cell) {
    if (cell == Py_None) return true;
    if (PyFloat_Check(cell)) return std::isnan(PyFloat_AS_DOUBLE(cell));
    // Text and integers, bool included, leave before the slower pandas and attribute lookups.
    if (PyUnicode_Check(cell) || PyLong_Check(cell)) return false;
    static PyObject* na = cached_attr("pandas", "NA").ptr();
    static PyObject* nat = cached_attr("pandas", "NaT").ptr();
    if (cell == na || cell == nat) return true;
    // numpy floating scalars (float32 NaN and the like).
    if (PyObject_HasAttrString(cell, "dtype") && PyNumber_Check(cell)) {
        double value;
        return try_as_double(cell, value) && std::isnan(value);
    }
    return false;
}

py::object column_of(py::handle frame, const char* column) { return frame[py::str(column)]; }

py::object column_values(py::handle frame, const char* column) {
    // A unique name gives an integer position, which the direct column read below requires.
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

// One-dimensional float64 values are used directly; for other kinds the column is read again from
// the frame and converted, so values and column must name the same data.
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

// 12 of 30 gives "12 (40.0%)"; a total of zero is answered before the division, which would yield
// NaN.
std::string count_with_share(std::size_t count, std::size_t total) {
    const std::string percent =
        total == 0
            ? "0.0"
            : format_fixed(static_cast<double>(count) / static_cast<double>(total) * 100.0, 1);
    return std::to_string(count) + " (" + percent + "%)";
}

std::string file_name_of(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // Trailing slashes are gone by now, so "a/b/" gives "b"; a lone "/" keeps its slash and gives
    // an empty name.
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace plixa::extract_sites
