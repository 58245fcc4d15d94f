// The command line of plixa-extract-sites and its JSON task file.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::extract_sites {
namespace py = pybind11;

// The parsed options; ends the process for --help and --list-regions
// (status 0) and for option errors (status 2).
py::object parse_arguments();

// The task `task_index` of the task file, its path keys expanded.
py::object load_config_from_json(const std::string& config_file, long long task_index);

// Environment references, then a leading "~", then the usual path form
// (repeated and trailing separators and "." segments removed, ".." kept).
std::string expand_task_path(const std::string& path);

// Ends the process with `status` (raises SystemExit).
[[noreturn]] void exit_process(int status);

}  // namespace plixa::extract_sites
