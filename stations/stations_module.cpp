// plixa.py.stations: stations of a run, their series from observations and
// model grids, station files and the collocation of observations with
// experiments.
#include <pybind11/pybind11.h>

#include "module_state.hpp"
#include "stations_bindings.hpp"

namespace py = pybind11;

namespace {

// Binds `names` of the package module `module` as attributes of `m`; a
// missing one makes the module fail to load.
void bind_names(py::module_& m, const char* module, std::initializer_list<const char*> names) {
    py::module_ source = py::module_::import(module);
    for (const char* name : names) m.attr(name) = source.attr(name);
}

}  // namespace

PYBIND11_MODULE(stations, m) {
    m.doc() =
        "Stations of plixa: station lists, series at stations from observations and model\n"
        "grids, station files, and the collocation of observations with experiments.";

    // The libraries the operations use, imported when the module loads.
    for (const char* library : {"os", "re", "csv", "glob", "time", "logging", "pprint",
                                "datetime", "numpy", "pandas", "xarray", "cftime", "tqdm"})
        py::module_::import(library);

    // Bound by name; every call looks them up on this module.
    bind_names(m, "plixa.py.style",
               {"get_var_catalog", "get_interpolation_method", "resolve_variable",
                "convert_units", "get_surface_level_index", "get_region_bounds",
                "REGION_METADATA"});
    bind_names(m, "plixa.py.io", {"read_data", "save_data"});
    bind_names(m, "plixa.py.utils",
               {"decode_obs_time", "defaultdict", "safe_decode", "compute_time_average",
                "get_global_attributes", "normalize_site_id", "get_time_units"});

    // Shown-once flags of the two warning boxes.
    m.attr("_spatial_interp_warning_shown") = false;
    m.attr("_temporal_interp_warning_shown") = false;

    plixa::stations::set_module(m);
    plixa::stations::register_time_frequency(m);
    plixa::stations::register_gridded_series(m);
    plixa::stations::register_station_series(m);
    plixa::stations::register_station_values(m);
    plixa::stations::register_station_sources(m);
    plixa::stations::register_station_files(m);
    plixa::stations::register_collocation(m);
    plixa::stations::register_kernels(m);
}
