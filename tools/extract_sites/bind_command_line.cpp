/*
 * Binds the command line parser and the task file loader. parse_arguments takes nothing and reads
 * sys.argv itself, while the loader's two arguments are checked for kind before the file is
 * touched.
 */
#include "arguments.hpp"
#include "command_line.hpp"
#include "extract_sites_bindings.hpp"

namespace plixa::extract_sites {

void register_command_line(py::module_& m) {
    m.def("parse_arguments", &parse_arguments,
          "Parse the command line of plixa-extract-sites (sys.argv).\n\n"
          "Ends the process after --help or --list-regions (status 0) and on option\n"
          "errors (status 2); --debug lowers the root logger to debug level.");
    m.def(
        "load_config_from_json",
        [](py::object config_file, py::object task_index) {
            // A number that is not an integer is truncated, so task_index 1.9 selects task 1.
            return load_config_from_json(
                text_argument(config_file, "load_config_from_json", "config_file"),
                integer_argument(task_index, "load_config_from_json", "task_index"));
        },
        py::arg("config_file"), py::arg("task_index"),
        "The task at task_index (negative counts from the end) of a JSON task file,\n"
        "with obs_path, station_file and output_base_name expanded ($VAR, ~).\n"
        "FileNotFoundError for a missing file, IndexError for an index out of range.");
}

}  // namespace plixa::extract_sites
