// plixa.py.plugin_hook: optional user plug-in modules loaded by name.
#include "plixa/core/module.hpp"
#include "plugin_hook_bindings.hpp"

PYBIND11_MODULE(plugin_hook, m) {
    plixa::begin_module(m, "Loading of optional user plug-in modules from ~/plixa/plugin.");
    plixa::import_libraries({"importlib.util", "logging", "os", "sys"});

    plixa::plugin_hook::register_plugin_import(m);
}
