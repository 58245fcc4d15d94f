/*
 * Exposes parse_workflow_config to Python under its own name; the None default for var_filter
 * holds for calls from Python only, so C++ callers pass both arguments.
 */
#include <pybind11/pybind11.h>

#include "launcher_bindings.hpp"
#include "workflow_config.hpp"

namespace plixa::launcher {

void register_workflow_config(py::module_& m) {
    m.def("parse_workflow_config", &parse_workflow_config, py::arg("workflow_config_path"),
          py::arg("var_filter") = py::none(),
          "(var_filter, overrides, path or None) of a workflow configuration, read as text up\n"
          "to \"return 0\": the MARS_RETRIEVALS items when `var_filter` is empty, and the\n"
          "archive key assignments. Nothing in the file is run.");
}

}  // namespace plixa::launcher
