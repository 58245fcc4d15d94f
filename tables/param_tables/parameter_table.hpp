// The table base: construction, indexes and lookups, and the readers that
// turn table files into records. The functions take the table instance, a
// plain Python object, so Python subclasses override `load` and the rest as
// they would on a Python class.
#pragma once
#include <pybind11/pybind11.h>

#include "table_formats.hpp"

namespace plixa::param_tables {
namespace py = pybind11;

// ParameterTable.__init__: stores the path (as a pathlib.Path) and the type,
// creates the record list and the three indexes, then calls the instance's
// own `load` and `_build_indices` when the path exists.
void init_table(py::handle self, py::handle table_path, py::handle table_type);

[[noreturn]] void load_not_implemented(py::handle self);
void build_indices(py::handle self);

py::object get_by_name(py::handle self, py::handle name);
py::object get_by_grib(py::handle self, py::handle grib_code);
py::object search_by_varname(py::handle self, py::handle varname);
py::list search_fuzzy(py::handle self, py::handle pattern);

// The readers behind each table class's `load`.
void load_model_table(py::handle self, ModelFormat format);
void load_observation_table(py::handle self);

}  // namespace plixa::param_tables
