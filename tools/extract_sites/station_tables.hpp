// The station table of the tool (columns site_id, site_name, latitude,
// longitude, altitude) as pandas DataFrames, and the object-array views the
// C++ loops read: UTF-8 views of text cells, float64 coordinates.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plixa/core/arrays.hpp"

namespace plixa::extract_sites {
namespace py = pybind11;

// Runs `work` (plain C++ over buffers and UTF-8 views) with the GIL
// released, unless it covers so few elements that handing the GIL over and
// back would cost more than the loop (a table of one small file).
template <class Work>
void run_without_gil(std::size_t elements, Work&& work) {
    if (elements < 4096) {
        work();
        return;
    }
    py::gil_scoped_release unlocked;
    work();
}

// The five columns, in order.
extern const char* const kStationColumns[5];

// The empty table: no rows, no columns.
py::object empty_station_table();

// A table with the five columns and no rows.
py::object station_table_without_rows();

// The table of the given columns (site_id and site_name cells, borrowed
// for the call, and the latitude, longitude and altitude values, all of
// ids.size() rows); `labels` are the row labels, none for 0..n-1.
py::object station_table(const std::vector<PyObject*>& ids, const std::vector<PyObject*>& names,
                         const double* lat, const double* lon, const double* alt,
                         const std::vector<std::size_t>* labels = nullptr);

// A new numpy object array of `objects` (references taken).
py::array object_array(const std::vector<PyObject*>& objects);

// A float64 array of n NaN.
Array<double> missing_values(std::size_t n);

// The cells of a column as Python objects (borrowed; valid while `column`
// lives): a numpy object array, or any array-like converted to one.
struct ObjectColumn {
    py::array values;
    PyObject* const* cells = nullptr;
    std::size_t size = 0;
    PyObject* operator[](std::size_t i) const { return cells[i]; }
};
ObjectColumn object_column(py::handle column);

// The UTF-8 view of a str cell; false for any other cell.
bool text_view(PyObject* cell, std::string_view& view);

// Whether a cell is missing: None, a float NaN, or pandas' NA/NaT.
bool is_missing_cell(PyObject* cell);

// frame[column] of a DataFrame.
py::object column_of(py::handle frame, const char* column);

// The values of a column as a numpy array (or pandas extension array),
// without building a Series: tables of thousands of files are read.
py::object column_values(py::handle frame, const char* column);

// A float64 column's values as they are held; other kinds converted (missing
// values NaN). float_values does so for the column's values at hand.
Array<double> float_column(py::handle frame, const char* column);
Array<double> float_values(py::handle values, py::handle frame, const char* column);
bool has_column(py::handle frame, const char* column);
std::size_t row_count(py::handle frame);

// The count with its share of total in percent, one decimal: "12 (40.0%)"
// ("0 (0.0%)" for no rows).
std::string count_with_share(std::size_t count, std::size_t total);

// The last path component of a path text ("a/b/c.nc" -> "c.nc").
std::string file_name_of(const std::string& path);

}  // namespace plixa::extract_sites
