// plixa.py.io: station tables as CSV and NetCDF files, and regional means.
#include <pybind11/pybind11.h>

#include "io_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(io, m) {
    m.doc() = "Station tables as CSV and NetCDF files, and regional-mean files.";

    // The libraries the file layer works with, imported when it loads; a
    // missing one makes the module fail to load.
    for (const char* library : {"os", "re", "csv", "sys", "glob", "time", "logging", "numpy",
                                "pandas", "xarray", "cftime"})
        py::module_::import(library);
    m.attr("get_global_attributes") =
        py::module_::import("plixa.py.utils").attr("get_global_attributes");

    plixa::datafiles::register_station_table_reading(m);
    plixa::datafiles::register_station_table_writing(m);
    plixa::datafiles::register_regional_means(m);
}
