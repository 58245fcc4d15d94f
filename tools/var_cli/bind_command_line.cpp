/*
 * Exposes setup_logging and main on a Python module. main captures the module's own dictionary
 * rather than particular functions, so run_command_line finds whatever the handler names are bound
 * to when it runs; verbose may be any Python object and is judged by its truth value.
 */
#include <pybind11/pybind11.h>

#include "command_line.hpp"
#include "plixa/core/objects.hpp"
#include "var_cli_bindings.hpp"

namespace plixa::var_cli {

void register_command_line(py::module_& m) {
    py::dict globals = m.attr("__dict__");
    m.def(
        "setup_logging", [](const py::object& verbose) { setup_logging(truthy(verbose)); },
        py::arg("verbose") = false,
        "Root logging for the tool: bare messages on standard error, DEBUG when verbose,\n"
        "else INFO (logging.basicConfig: nothing changes when the root has a handler).");
    m.def(
        "main", [globals]() { return run_command_line(globals); },
        "Runs plixa-vars with sys.argv and returns the exit status (0, 1, or 130 after\n"
        "Ctrl-C; a bad command line ends the process with 2).");
}

}  // namespace plixa::var_cli
