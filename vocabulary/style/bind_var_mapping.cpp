/*
 * Registers the lookups that tell what a variable is called in the data and which unit it has
 * there. The functions are bound directly, and optional arguments default to None, so a caller
 * names just those it knows.
 */
#include <pybind11/pybind11.h>

#include "style_bindings.hpp"
#include "var_mapping.hpp"

namespace plixa::style {

void register_var_mapping(py::module_& m) {
    // One None object serves as the default of the optional arguments below; each py::arg stores
    // its own reference to it.
    py::object none = py::none();

    m.def("get_var_catalog", &get_var_catalog, py::arg("data_type"), py::arg("region") = none,
          py::arg("variable") = none, py::arg("unit") = none, py::arg("levels") = none,
          py::arg("default_coords") = none, py::arg("model_name") = none,
          "Mapping of a variable for a data type: name in the data, unit, levels and\n"
          "coordinate names. The variable catalogue answers first; the built-in table\n"
          "answers when it fails, and for coordinate mappings (variable None).");

    // Takes neither coordinate defaults nor a model name, unlike get_var_catalog.
    m.def("resolve_variable", &resolve_variable, py::arg("data_type"), py::arg("region") = none,
          py::arg("variable") = none, py::arg("unit") = none, py::arg("levels") = none,
          "Mapping of a variable; model data types pass the arguments through unchanged.");

    // Here the variable is required and comes before region, so positional calls cannot be
    // exchanged with those of resolve_variable.
    m.def("resolve_variable_ver0d", &resolve_variable_ver0d, py::arg("data_type"),
          py::arg("variable"), py::arg("region") = none,
          "(mapped name, unit) of a variable of the station-based model files.");

    // Starts from a mapping already looked up, so no new lookup argument such as variable or
    // region is needed.
    m.def("get_unit_from_mapping", &get_unit_from_mapping, py::arg("mapping"), py::arg("data_type"),
          "The unit of a mapping that applies to a data type: unit_model for model data,\n"
          "unit_obs otherwise, else unit, else ''.");
}

}  // namespace plixa::style
