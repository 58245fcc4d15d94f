/*
 * Exposes prepare_mars_requests to Python under its own name, with both arguments usable as
 * keywords; the argument names given here are part of the Python interface, apart from the C++
 * parameter names.
 */
#include <pybind11/pybind11.h>

#include "launcher_bindings.hpp"
#include "request_preparation.hpp"

namespace plixa::launcher {

void register_request_preparation(py::module_& m) {
    m.def("prepare_mars_requests", &prepare_mars_requests, py::arg("plixa_home_str"),
          py::arg("args"),
          "Sets the PLIXA_ variables of the command line and writes the archive requests\n"
          "when the workflow retrieves and the retrievals are neither done nor running.\n"
          "True when the requests were written; false otherwise (failures are reported).");
}

}  // namespace plixa::launcher
