// Registration functions of the plugin_hook module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::plugin_hook {
namespace py = pybind11;

void register_plugin_import(py::module_& m);

}  // namespace plixa::plugin_hook
