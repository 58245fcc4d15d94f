/*
 * Binds the search and list commands to a Python module. Both lambdas hold the module's live
 * dictionary and pass it on with args, so the catalogue getter is looked up during the call and
 * may be registered or replaced after this function has run.
 */
#include <pybind11/pybind11.h>

#include "search_and_list.hpp"
#include "var_cli_bindings.hpp"

namespace plixa::var_cli {

void register_search_and_list(py::module_& m) {
    py::dict globals = m.attr("__dict__");
    m.def(
        "cmd_search", [globals](py::handle args) { return cmd_search(globals, args); },
        py::arg("args"),
        "plixa-vars search: the variables matching args.pattern (args.exact: by exact name),\n"
        "optionally of one source (args.source), as a table. 0 when any matched, else 1.");
    m.def(
        "cmd_list", [globals](py::handle args) { return cmd_list(globals, args); }, py::arg("args"),
        "plixa-vars list: the sources with their variable counts (args.sources) or the\n"
        "variables of args.source (args.limit rows, 0 or None for all). 0, or 1 for nothing.");
}

}  // namespace plixa::var_cli
