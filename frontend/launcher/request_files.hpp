// The archive request files of a run: one set per real experiment, written
// by the variable parser into Results/<experiment>.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

// Writes every real experiment's request files and returns how many were
// written; sets PLIXA_MARS_REQUESTS_READY and PLIXA_VARIABLES when done.
py::int_ generate_mars_requests_for_experiments(py::handle plixa_home_str, py::handle args,
                                                py::handle var_filter,
                                                py::handle workflow_overrides,
                                                py::handle workflow_config_path,
                                                py::handle param_per_exp);

// plixa.py.var_parser_api.VariableParser, imported now (ImportError when
// the module or the class is missing).
py::object variable_parser_class();

// VariableParser(<home>/config/plixa.conf, workflow_config_file=...), the
// class imported from plixa.py.var_parser_api now.
py::object make_variable_parser(py::handle plixa_home, py::handle workflow_config_file);

}  // namespace plixa::launcher
