// What this process knows of the CSV station tables it wrote, for the
// readers of the same run. A CSV file holds no units, so the ones its writer
// was given are kept by file (the figures that read the file back show
// them); and the table as read_data reads it back is kept as well, so that a
// later stage (the collocation reading the series files, the maps, figures
// and statistics reading the collocated file) takes it from memory instead
// of parsing the file again. A file changed or replaced since, or written by
// another process, has neither.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace plixa::io {
namespace py = pybind11;

// Keeps `variable_units` (a mapping of column to unit, or None: forget the
// file's units) for the CSV file just written. Needs the GIL.
void remember_csv_units(const std::string& file_name, const py::object& variable_units);

// The units kept for `file_name` as a new dict, or None when none are kept
// or the file is not the one they were kept for. Needs the GIL.
py::object remembered_csv_units(const std::string& file_name);

// Keeps `table`, the table read_data gives for the CSV file just written (of
// about `bytes` bytes), or forgets the file's table for None. Tables are
// kept within kTableBudget bytes, the one kept longest let go first; one of
// more than half of it is not kept. Needs the GIL.
void remember_csv_table(const std::string& file_name, py::object table, std::size_t bytes);

// A copy of the table kept for `file_name`, or None as for the units.
py::object remembered_csv_table(const std::string& file_name);

inline constexpr std::size_t kTableBudget = std::size_t{512} << 20;

}  // namespace plixa::io
