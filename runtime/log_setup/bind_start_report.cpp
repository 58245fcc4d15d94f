/*
 * Exposes the two start-of-run reports to Python, one fed from the module's globals and the other
 * from the caller's config.
 */
#include <pybind11/pybind11.h>

#include "log_setup_bindings.hpp"
#include "start_report.hpp"

namespace plixa::log_setup {

void register_start_report(py::module_& m) {
    // The version values are the module's globals, bound when it loaded.
    py::object globals = m.attr("__dict__");
    m.def(
        "log_plixa_banner",
        [globals]() {
            // All three names are looked up before the call, so a missing one raises before any
            // banner line is logged.
            log_banner(globals["PLIXA_VERSION"], globals["PLIXA_RELEASE_DATE"],
                       globals["PLIXA_DISTRIBUTION"]);
        },
        "Log the start banner with the package's version, release date and mode.");

    m.def(
        "log_input_availability", [](py::handle config) { log_input_availability(config); },
        py::arg("config"),
        "Log whether the task provides model files, observation files and a station list.");
}

}  // namespace plixa::log_setup
