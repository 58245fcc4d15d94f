/*
 * Exposes the console time stamp and the runtime home lookup to Python; no argument names are
 * registered, and the leading underscore marks the first as internal by Python convention.
 */
#include <pybind11/pybind11.h>

#include "console.hpp"
#include "launcher_bindings.hpp"
#include "runtime_home.hpp"

namespace plixa::launcher {

void register_runtime_home(py::module_& m) {
    m.def("_log_timestamp", &log_timestamp,
          "The local time now as \"%Y-%m-%d %H:%M:%S\", the time stamp of console messages.");
    m.def("detect_plixa_runtime", &detect_plixa_runtime,
          "(home, kind): PLIXA_HOME (\"explicit\"), ~/plixa-dev-run inside a development\n"
          "environment when it exists (\"dev\"), else ~/plixa (\"production\").");
}

}  // namespace plixa::launcher
