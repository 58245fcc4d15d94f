// plixa.py.processing: the plot dispatchers the evaluation calls with one
// common request, model values at stations and observation/model pair files.
#include <pybind11/pybind11.h>

#include "plixa/core/module.hpp"
#include "processing_bindings.hpp"

// Runs once, when Python first imports the module. Libraries and names are set up before the
// functions are registered, and an exception on the way makes the import fail.
PYBIND11_MODULE(processing, m) {
    plixa::begin_module(m,
                        "Plot dispatch of plixa: one call per plot type with the common plot "
                        "request, model values at stations, observation/model pair files.");
    plixa::bind_libraries(m, {"logging", "numpy", "pandas"});
    // These two are imported without being given the module object; the pair-file code later takes
    // xarray's Dataset through cached_attr.
    plixa::import_libraries({"traceback", "xarray"});
    plixa::import_names(m, "plixa.py.io", {"read_data", "save_data"});
    plixa::import_names(m, "plixa.py.style", {"convert_units"});
    // process_obs_mod fetches load_matched_data through own_global at each call, so this name has
    // to stay in the module.
    plixa::import_names(m, "plixa.py.matched", {"load_matched_data"});
    plixa::import_names(m, "plixa.py.utils", {"check_variable_exists"});
    plixa::import_names(m, "plixa.py.map_charts",
                        {"plot_surface_collocation_map", "plot_surface_map", "plot_burden_map",
                         "plot_zonal_map", "plot_meridional_map"});
    plixa::import_names(m, "plixa.py.scatter_charts", {"plot_scatter_experiments"});
    plixa::import_names(m, "plixa.py.taylor_charts", {"plot_taylor_experiments"});

    plixa::processing::register_level_check(m);
    plixa::processing::register_surface_dispatch(m);
    plixa::processing::register_section_dispatch(m);
    plixa::processing::register_comparison_dispatch(m);
    plixa::processing::register_station_values(m);
    plixa::processing::register_pair_files(m);
    plixa::processing::register_figure_processes(m);
}
