/*
 * Registers the step that turns a configuration and one specification into loader settings.
 */
#include <pybind11/pybind11.h>

#include "style_bindings.hpp"
#include "var_context.hpp"

namespace plixa::style {

void register_var_context(py::module_& m) {
    m.def(
        "prepare_var_catalog_context",
        [](const py::object& config, const py::object& variable_spec) {
            // A None or empty specification goes on as nullopt instead of being refused here;
            // config is passed as the caller's own object.
            return prepare_var_catalog_context(config, text_or_absent(variable_spec, "strip"));
        },
        py::arg("config"), py::arg("variable_spec"),
        "Transformation context of one variable specification for the loaders: the parsed\n"
        "specification with its factors settled (target unit as 'unit_to'), plus\n"
        "'obs_dataset', 'model_name' and 'mod_type' from config.");
}

}  // namespace plixa::style
