// plixa.py.plugin_hook: optional user plug-in modules loaded by name.
#include <pybind11/pybind11.h>

#include "plugin_hook_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(plugin_hook, m) {
    m.doc() = "Loading of optional user plug-in modules from ~/plixa/plugin.";

    for (const char* library : {"importlib.util", "logging", "os", "sys"})
        py::module_::import(library);

    plixa::plugin_hook::register_plugin_import(m);
}
