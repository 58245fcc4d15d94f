// plixa.py.averaging: time averaging of station tables.
#include <pybind11/pybind11.h>

#include "averaging_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(averaging, m) {
    m.doc() = "Time averaging of long-format station tables.";

    for (const char* library : {"logging", "numpy", "pandas", "xarray"})
        py::module_::import(library);

    plixa::datafiles::register_time_averaging(m);
}
