/*
 * Exposes get_compatible_bash to Python; callers see the order of the three returned values, so a
 * change to that order must reach the docstring too.
 */
#include <pybind11/pybind11.h>

#include "launcher_bindings.hpp"
#include "shell_detection.hpp"

namespace plixa::launcher {

void register_shell_detection(py::module_& m) {
    m.def("get_compatible_bash", &get_compatible_bash,
          "(bash_path, version_string, source_description): $VIRTUAL_ENV/bin/bash when it\n"
          "answers --version, else /bin/bash of version 3.2 or newer. Without VIRTUAL_ENV or a\n"
          "usable bash, prints what to do and raises SystemExit(1).");
}

}  // namespace plixa::launcher
