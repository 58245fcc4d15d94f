/*
 * Exposes the logging set-up to Python, looking the console handler class up in the module's live
 * namespace at each call, so that class must be registered there before the first call.
 */
#include <pybind11/pybind11.h>

#include "log_setup_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "run_logging.hpp"

namespace plixa::log_setup {

void register_run_logging(py::module_& m) {
    py::object globals = m.attr("__dict__");
    m.def(
        "setup_logging",
        [globals](py::handle log_file_path, py::handle debug) {
            setup_logging(log_file_path, truthy(debug), globals["TqdmLoggingHandler"]);
        },
        py::arg("log_file_path"), py::arg("debug") = false,
        "Log the run to `log_file_path` (appended) and to the console, at DEBUG level when\n"
        "`debug` is true, else INFO.");
}

}  // namespace plixa::log_setup
