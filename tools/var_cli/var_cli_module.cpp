// plixa.py.var_cli: the plixa-vars command (search, list, info, validate
// over the variable catalogue).
#include <pybind11/pybind11.h>

#include "plixa/core/module.hpp"
#include "var_cli_bindings.hpp"

PYBIND11_MODULE(var_cli, m) {
    plixa::begin_module(m,
                        "The plixa-vars command: search, list, inspect and validate variables of "
                        "the variable catalogue.");
    // Taken when the module loads: without the catalogue the tool cannot load.
    plixa::import_names(m, "plixa.py.var_catalog", {"get_var_catalog_manager"});

    plixa::var_cli::register_search_and_list(m);
    plixa::var_cli::register_variable_info(m);
    plixa::var_cli::register_validation(m);
    plixa::var_cli::register_command_line(m);
}
