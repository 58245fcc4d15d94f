// plixa.py.log_setup: the run's logging, its start banner and input report.
#include "log_setup_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(log_setup, m) {
    plixa::begin_module(m, "Run logging set-up, start banner and input report of plixa.");
    // Bound by name at load, as `from ... import ...` would: a missing
    // library or version name makes the module fail to load.
    plixa::import_libraries({"logging", "sys"});
    plixa::import_names(m, "tqdm", {"tqdm"});
    plixa::import_names(m, "plixa.py.version",
                        {"PLIXA_VERSION", "PLIXA_RELEASE_DATE", "PLIXA_DISTRIBUTION"});

    plixa::log_setup::register_console_handler(m);
    plixa::log_setup::register_run_logging(m);
    plixa::log_setup::register_start_report(m);
}
