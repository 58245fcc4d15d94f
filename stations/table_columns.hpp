// Columns of the station tables filled from C++ and handed to pandas as
// numpy arrays: numbers as float64 (missing as NaN), anything else as an
// object column, with the dtypes pandas would infer for the same cells.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

namespace plixa::stations {
namespace py = pybind11;

// A column whose cells are set one by one; unset cells are missing.
class CellColumn {
public:
    explicit CellColumn(std::size_t rows = 0) { resize(rows); }
    void resize(std::size_t rows);
    void set(std::size_t row, py::handle value);  // None is a missing cell
    void set_number(std::size_t row, double value);
    // float64 when every present cell is a real number (bools excepted),
    // int64 when every cell is a present integer, else object (unset cells
    // NaN, None cells None).
    py::array to_array() const;

private:
    std::vector<double> numbers_;
    std::vector<py::object> objects_;  // set for non-number cells
    std::vector<char> state_;          // 0 unset, 1 number, 2 None, 3 object
    bool all_integers_ = true;
    bool only_numbers_ = true;
};

// An object column of the given cells (references shared, not copied).
py::array object_column(const std::vector<PyObject*>& cells);

}  // namespace plixa::stations
