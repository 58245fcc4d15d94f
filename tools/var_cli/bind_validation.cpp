/*
 * Binds cmd_validate to a Python module, handing it the module's live dictionary so that the
 * catalogue getter is looked up during the call, not at registration.
 */
#include <pybind11/pybind11.h>

#include "validation.hpp"
#include "var_cli_bindings.hpp"

namespace plixa::var_cli {

void register_validation(py::module_& m) {
    py::dict globals = m.attr("__dict__");
    m.def(
        "cmd_validate", [globals](py::handle args) { return cmd_validate(globals, args); },
        py::arg("args"),
        "plixa-vars validate: the report on the variable registry, groups and archive\n"
        "defaults of the workflow configuration args.config (read as text, never run).\n"
        "1 when a registry entry does not resolve, else 0.");
}

}  // namespace plixa::var_cli
