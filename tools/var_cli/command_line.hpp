// The plixa-vars command line: argparse's parser with its four
// sub-commands, the logging set-up, and the exit status of a run.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_cli {
namespace py = pybind11;

// logging.basicConfig with level DEBUG (verbose) or INFO and "%(message)s".
void setup_logging(bool verbose);

// Parses sys.argv, runs the sub-command's handler and returns the exit
// status: the handler's, 1 without a sub-command or after an error, 130
// after Ctrl-C (argparse itself ends the process with 2 for a bad command
// line). The handlers and setup_logging are the module's own attributes.
py::object run_command_line(const py::dict& globals);

}  // namespace plixa::var_cli
