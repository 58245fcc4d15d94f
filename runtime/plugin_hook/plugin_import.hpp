// A user's plug-in module: a source file named after the module in the
// plug-in directory, loaded afresh on each request.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::plugin_hook {
namespace py = pybind11;

// ~/plixa/plugin with the user's home directory in place of "~".
py::object default_plugin_directory();

// Loads `module_name` from `<plugin_directory>/<module_name>.py` and returns
// the module, registered in sys.modules under its name before its code runs.
// Returns None, with a log line, when the file is missing, when its code
// fails (the entry is then removed again, as the import system does) or when
// the name is refused: a name that is not a plain identifier, a file that
// resolves outside the directory, or a name that sys.modules already holds
// for a module from elsewhere. KeyboardInterrupt and SystemExit propagate.
py::object try_import_plugin_module(py::handle module_name, py::handle plugin_directory);

}  // namespace plixa::plugin_hook
