// plixa-vars search and plixa-vars list: catalogue variables by pattern,
// the loaded sources, the variables of one source, as fixed-width tables.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_cli {
namespace py = pybind11;

// 0 when at least one variable matched, else 1.
int cmd_search(const py::dict& globals, py::handle args);

// 0 after a sources table or a non-empty variables table, else 1.
int cmd_list(const py::dict& globals, py::handle args);

}  // namespace plixa::var_cli
