// plixa.py.io: station tables as CSV and NetCDF files, and regional means.
#include "io_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(io, m) {
    plixa::begin_module(m, "Station tables as CSV and NetCDF files, and regional-mean files.");
    // The libraries the file layer works with, imported when it loads; a
    // missing one makes the module fail to load.
    plixa::import_libraries({"os", "re", "csv", "sys", "glob", "time", "logging", "numpy", "pandas",
                             "xarray", "cftime"});
    plixa::import_names(m, "plixa.py.utils", {"get_global_attributes"});

    plixa::io::register_station_table_reading(m);
    plixa::io::register_station_table_writing(m);
    plixa::io::register_regional_means(m);
}
