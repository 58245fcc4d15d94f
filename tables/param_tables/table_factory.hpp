// The cached table factory and the name form used to compare variable names.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::param_tables {
namespace py = pybind11;

// The table for (path text, type text), built once and kept in a
// least-recently-used store of 32 entries; "auto" picks the class from the
// file name.
py::object load_table(py::handle table_path, py::handle table_type);

// Lower case, subscript digits 2-4 as digits, every "p" as ".", trimmed.
py::object normalize_variable_name(py::handle name);

}  // namespace plixa::param_tables
