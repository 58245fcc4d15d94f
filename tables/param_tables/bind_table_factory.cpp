/*
 * Binds the table loader and the variable name normaliser as two module functions.
 */
#include "param_tables_bindings.hpp"
#include "table_factory.hpp"

namespace plixa::param_tables {

void register_table_factory(py::module_& m) {
    // A call without table_type reaches load_table with the text "auto", as if the caller had
    // passed it.
    m.def("load_table", &load_table, py::arg("table_path"), py::arg("table_type") = "auto",
          "The loaded table of a file (text path), built once per (path, type) and kept in a "
          "cache of 32 tables. 'auto' picks the class from the file name.");
    m.def("normalize_variable_name", &normalize_variable_name, py::arg("name"),
          "The form in which variable names are compared: lower case, subscript 2-4 as digits, "
          "every 'p' as '.', trimmed.");
}

}  // namespace plixa::param_tables
