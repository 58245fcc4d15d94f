/*
 * Exposes the C++ function run_self_test to Python as the module's main function.
 */
#include "param_tables_bindings.hpp"
#include "self_test.hpp"

namespace plixa::param_tables {

void register_self_test(py::module_& m) {
    m.def("main", &run_self_test,
          "Self-test of the installed model tables of ~/plixa (the module's main program).");
}

}  // namespace plixa::param_tables
