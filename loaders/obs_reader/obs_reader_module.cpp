// plixa.py.obs_reader: observation loading from network archives and GHOST.
#include "obs_reader_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(obs_reader, m) {
    plixa::begin_module(m,
                        "Observation loading of plixa: network archives and GHOST monthly files.");
    // The libraries the loaders use, imported when the module loads: a
    // missing one makes the module fail to load rather than a later call.
    plixa::import_libraries({"os", "glob", "sys", "logging", "warnings", "traceback", "numpy",
                             "pandas", "xarray", "netCDF4", "cftime", "tqdm",
                             "concurrent.futures"});
    // Bound by name, as the calls look them up on this module.
    plixa::import_names(m, "plixa.py.utils",
                        {"extract_date_from_filename", "summarize_observation_dataset"});
    plixa::import_names(m, "plixa.py.style", {"get_var_catalog"});

    plixa::obs_reader::register_ghost_loader(m);
    plixa::obs_reader::register_network_loader(m);
    plixa::obs_reader::register_kernels(m);
}
