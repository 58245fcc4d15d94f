// plixa.py.averaging: time averaging of station tables.
#include "averaging_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(averaging, m) {
    plixa::begin_module(m, "Time averaging of long-format station tables.");
    // An exception here or during registration becomes a failed import, not a module lacking its
    // function.
    plixa::import_libraries({"logging", "numpy", "pandas", "xarray"});

    plixa::averaging::register_time_averaging(m);
}
