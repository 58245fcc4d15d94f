#include <pybind11/pybind11.h>

#include "console_handler.hpp"
#include "log_setup_bindings.hpp"
#include "plixa/core/classes.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"

namespace plixa::log_setup {

// pybind11 cannot derive a class from a Python class, so the handler is a
// class made by Python's own type() with C++ methods (core's define_class):
// a true logging.Handler for isinstance checks and for the logging machinery.
void register_console_handler(py::module_& m) {
    py::object cls = define_class(m, "TqdmLoggingHandler", cached_attr("logging", "Handler"),
                                  "Redirects logging to `tqdm.write()`.");

    // The default level, NOTSET as it stood when the class was defined.
    define_init(
        cls, "TqdmLoggingHandler.__init__",
        [](py::handle self, py::handle level) { init_console_handler(self, level); },
        py::arg("level") = cached_module("logging").attr("NOTSET"),
        "Console handler at `level` (NOTSET by default).");

    // `tqdm` is the module's own name for the progress-bar class, looked up
    // at each record as a Python module's global would be.
    define_method(
        cls, "emit",
        [](py::handle self, py::handle record) {
            emit_to_console(self, record, own_global("tqdm"));
        },
        py::arg("record"), "Write the formatted record with tqdm.write to the current sys.stderr.");
}

}  // namespace plixa::log_setup
