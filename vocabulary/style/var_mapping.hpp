// Variable mappings per data type: the catalogue's answer when it has one,
// else the built-in table's. Called from the loaders' worker threads: the
// only shared state is the immutable built-in table, and no C++ lock is held
// while Python runs.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::style {
namespace py = pybind11;

// The mapping of `variable` (none: a coordinate-only mapping) for a data type.
py::object get_var_catalog(const py::object& data_type, const py::object& region,
                           const py::object& variable, const py::object& unit,
                           const py::object& levels, const py::object& default_coords,
                           const py::object& model_name);

// style.get_var_catalog(data_type=..., region=..., variable=...) as the module
// holds it now, so a replacement put there (by a test, a plug-in) is the one
// that answers the other operations too.
py::object call_module_get_var_catalog(const py::object& data_type, const py::object& region,
                                       const py::object& variable);

py::object resolve_variable(const py::object& data_type, const py::object& region,
                            const py::object& variable, const py::object& unit,
                            const py::object& levels);

py::tuple resolve_variable_ver0d(const py::object& data_type, const py::object& variable,
                                 const py::object& region);

py::object get_unit_from_mapping(const py::object& mapping, const py::object& data_type);

}  // namespace plixa::style
