/*
 * Defines ParameterTable, the Python base class, by binding its methods to the C++ functions that
 * do the work on the instance's attributes. The constructor sets the attributes, then calls load
 * and _build_indices through the instance, so a subclass's overrides take effect.
 */
#include "param_tables_bindings.hpp"
#include "parameter_table.hpp"
#include "plixa/core/classes.hpp"

namespace plixa::param_tables {

void register_parameter_table(py::module_& m) {
    py::object cls = define_class(
        m, "ParameterTable", py::handle(),
        "ParameterTable(table_path, table_type='generic')\n\n"
        "Base of the table classes: the table's path and type, its records (`variables`) and "
        "the indexes by lower-cased var_id, GRIB code and lower-cased NetCDF name. The "
        "constructor calls the subclass's `load` when the file exists.");
    define_init(
        cls, "ParameterTable.__init__",
        [](py::handle self, py::handle table_path, py::handle table_type) {
            init_table(self, table_path, table_type);
        },
        py::arg("table_path"), py::arg("table_type") = "generic");
    // This load raises NotImplementedError, so building the base class itself on an existing file
    // fails, while a missing file only logs a warning and leaves an empty table.
    define_method(
        cls, "load", [](py::handle self) { load_not_implemented(self); },
        "Read the table file and append its records to `variables` (subclasses).");
    // Needed again after `variables` is changed by hand: the three index lookups read only the
    // dictionaries and would miss a record appended since, whereas search_fuzzy reads `variables`
    // itself.
    define_method(
        cls, "_build_indices", [](py::handle self) { build_indices(self); },
        "Rebuild the three indexes from `variables`.");
    define_method(cls, "get_by_name", &get_by_name, py::arg("name"),
                  "The record whose lower-cased var_id equals the lower-cased name, or None.");
    define_method(cls, "get_by_grib", &get_by_grib, py::arg("grib_code"),
                  "The record whose GRIB code text equals grib_code exactly, or None.");
    define_method(cls, "search_by_varname", &search_by_varname, py::arg("varname"),
                  "The index's own list of records bearing this NetCDF name (any case), or a "
                  "new empty list.");
    define_method(cls, "search_fuzzy", &search_fuzzy, py::arg("pattern"),
                  "The records, in table order, whose var_id, display name, long description or "
                  "GRIB code contains the pattern, case-insensitively.");
}

}  // namespace plixa::param_tables
