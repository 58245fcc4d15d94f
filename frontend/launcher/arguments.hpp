// The plixa command line: the argument mapping the front end works from,
// and the positional argument list rebuilt for the shell workflow.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

// The 17-key argument mapping of `argv` (program name first): positional
// and named forms, mixed. Conflicting mode options, unsafe experiment or
// workflow names, dates that are no calendar dates and archive values with
// control characters end the process (SystemExit(1)) after their messages.
py::dict extract_plixa_arguments(py::handle argv);

// Experiments, start date, end date and workflow name as positional words,
// then the options of `original_argv` that the front end did not take over,
// unchanged and in the order typed.
py::list build_bash_command_args(py::handle args, py::handle original_argv);

}  // namespace plixa::launcher
