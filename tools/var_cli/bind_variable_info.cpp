/*
 * Binds cmd_info to a Python module and passes it the module's live dictionary together with the
 * parsed arguments on each call.
 */
#include <pybind11/pybind11.h>

#include "var_cli_bindings.hpp"
#include "variable_info.hpp"

namespace plixa::var_cli {

void register_variable_info(py::module_& m) {
    py::dict globals = m.attr("__dict__");
    m.def(
        "cmd_info", [globals](py::handle args) { return cmd_info(globals, args); }, py::arg("args"),
        "plixa-vars info: every field of the variable args.variable resolves to (O3, pl:O3,\n"
        "sfc_PM2.5). 0, or 1 when it does not resolve.");
}

}  // namespace plixa::var_cli
