// plixa.py.log_setup: the run's logging, its start banner and input report.
#include <pybind11/pybind11.h>

#include "log_setup_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(log_setup, m) {
    m.doc() = "Run logging set-up, start banner and input report of plixa.";

    // Bound by name at load, as `from ... import ...` would: a missing
    // library or version name makes the module fail to load.
    py::module_::import("logging");
    py::module_::import("sys");
    m.attr("tqdm") = py::module_::import("tqdm").attr("tqdm");
    py::module_ version = py::module_::import("plixa.py.version");
    for (const char* name : {"PLIXA_VERSION", "PLIXA_RELEASE_DATE", "PLIXA_DISTRIBUTION"}) {
        if (!py::hasattr(version, name))
            throw py::import_error("cannot import name '" + std::string(name) +
                                   "' from 'plixa.py.version'");
        m.attr(name) = version.attr(name);
    }

    plixa::log_setup::register_console_handler(m);
    plixa::log_setup::register_run_logging(m);
    plixa::log_setup::register_start_report(m);
}
