// The units of the CSV station tables this process wrote. A CSV file holds
// no units, so the ones its writer was given are kept by file for the readers
// of the same run (the figures that read the file back); a file changed or
// replaced since, or written by another process, has none.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::io {
namespace py = pybind11;

// Keeps `variable_units` (a mapping of column to unit, or None: forget the
// file's units) for the CSV file just written. Needs the GIL.
void remember_csv_units(const std::string& file_name, const py::object& variable_units);

// The units kept for `file_name` as a new dict, or None when none are kept
// or the file is not the one they were kept for. Needs the GIL.
py::object remembered_csv_units(const std::string& file_name);

}  // namespace plixa::io
