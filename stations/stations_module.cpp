// plixa.py.stations: stations of a run, their series from observations and
// model grids, station files, and the collocation of observations with
// experiments.
#include <pybind11/pybind11.h>

#include "plixa/core/module.hpp"
#include "stations_bindings.hpp"

namespace py = pybind11;

// Runs when Python first imports the module. Libraries and shared Python functions come first,
// then the two flags, and the registrations last, so the registered functions find all of these in
// place.
PYBIND11_MODULE(stations, m) {
    plixa::begin_module(
        m,
        "Stations of plixa: station lists, series at stations from observations and model\n"
        "grids, station files, and the collocation of observations with experiments.");
    plixa::import_libraries({"os", "re", "csv", "glob", "time", "logging", "pprint", "datetime",
                             "numpy", "pandas", "xarray", "cftime", "tqdm"});
    // The C++ code finds such functions by name through own_global, for example get_var_catalog
    // and resolve_variable in the coordinate mapping. A name removed here must have no such lookup
    // left.
    plixa::import_names(
        m, "plixa.py.style",
        {"get_var_catalog", "get_interpolation_method", "resolve_variable", "convert_units",
         "get_surface_level_index", "get_region_bounds", "REGION_METADATA"});
    plixa::import_names(m, "plixa.py.io", {"read_data", "save_data"});
    plixa::import_names(m, "plixa.py.utils",
                        {"decode_obs_time", "defaultdict", "safe_decode", "compute_time_average",
                         "get_global_attributes", "normalize_site_id", "get_time_units"});
    // Shown-once flags of the two warning boxes.
    m.attr("_spatial_interp_warning_shown") = false;
    // Both flags are plain module attributes, so their state belongs to the whole process and not
    // to one run, and it starts as false on import.
    m.attr("_temporal_interp_warning_shown") = false;

    plixa::stations::register_time_frequency(m);
    plixa::stations::register_gridded_series(m);
    plixa::stations::register_station_series(m);
    plixa::stations::register_series_records(m);
    plixa::stations::register_station_values(m);
    plixa::stations::register_station_sources(m);
    plixa::stations::register_station_files(m);
    plixa::stations::register_station_driver(m);
    plixa::stations::register_collocation(m);
    plixa::stations::register_kernels(m);
}
