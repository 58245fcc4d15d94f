#include <pybind11/pybind11.h>

#include "plugin_hook_bindings.hpp"
#include "plugin_import.hpp"

namespace plixa::plugin_hook {

void register_plugin_import(py::module_& m) {
    // Computed once at load; a value assigned to the attribute later is the
    // one later calls use.
    m.attr("PLUGIN_MODULE_PATH") = default_plugin_directory();

    py::object globals = m.attr("__dict__");
    m.def(
        "try_import_plugin_module",
        [globals](const py::object& module_name) {
            return try_import_plugin_module(module_name, globals["PLUGIN_MODULE_PATH"]);
        },
        py::arg("module_name"),
        "Load the plug-in module `module_name` from PLUGIN_MODULE_PATH; the module, or None\n"
        "when it is missing, refused or fails to load.");
}

}  // namespace plixa::plugin_hook
