// plixa.py.launcher: the library behind the plixa command, run before the
// shell workflow.
#include <pybind11/pybind11.h>

#include "launcher_bindings.hpp"
#include "plixa/core/module.hpp"

namespace py = pybind11;

namespace {

// Every record at warning level or above, from any code of the process,
// goes to standard output as "LEVEL:logger:message"; the front end's own
// messages are console lines of their own.
void configure_root_logger() {
    py::module_ logging = py::module_::import("logging");
    py::object root = logging.attr("getLogger")();
    // A copy: removing handlers changes the logger's own list.
    py::list handlers =
        py::reinterpret_steal<py::list>(PySequence_List(root.attr("handlers").ptr()));
    if (!handlers) throw py::error_already_set();
    for (py::handle handler : handlers) {
        root.attr("removeHandler")(handler);
        handler.attr("close")();
    }
    py::object handler = logging.attr("StreamHandler")(py::module_::import("sys").attr("stdout"));
    handler.attr("setFormatter")(logging.attr("Formatter")("%(levelname)s:%(name)s:%(message)s"));
    root.attr("addHandler")(handler);
    root.attr("setLevel")(logging.attr("WARNING"));
}

}  // namespace

PYBIND11_MODULE(launcher, m) {
    plixa::begin_module(m,
                        "Front end of the plixa command: runtime home, bash, command line, "
                        "workflow configuration, archive requests and the shell workflow's "
                        "arguments.");
    plixa::import_libraries({"os", "subprocess", "re", "logging", "pathlib", "datetime"});
    configure_root_logger();

    plixa::launcher::register_runtime_home(m);
    plixa::launcher::register_shell_detection(m);
    plixa::launcher::register_arguments(m);
    plixa::launcher::register_workflow_config(m);
    plixa::launcher::register_experiment_values(m);
    plixa::launcher::register_request_files(m);
    plixa::launcher::register_request_preparation(m);
}
