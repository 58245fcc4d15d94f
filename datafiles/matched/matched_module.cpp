// plixa.py.matched: matched observation/model files.
#include <pybind11/pybind11.h>

#include "matched_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(matched, m) {
    m.doc() = "Matched station data (station, time and values of one variable) as files.";

    for (const char* library : {"numpy", "pandas", "xarray", "cftime"})
        py::module_::import(library);
    py::module_ io = py::module_::import("plixa.py.io");
    m.attr("read_data") = io.attr("read_data");
    m.attr("save_data") = io.attr("save_data");

    plixa::datafiles::register_matched_files(m);
}
