#pragma once
#include <pybind11/pybind11.h>

namespace plixa::var_catalog {
namespace py = pybind11;

// Prints the self-test of the catalogue on sys.stdout; an error in any step
// ends it with that error.
void run_self_test();

}  // namespace plixa::var_catalog
