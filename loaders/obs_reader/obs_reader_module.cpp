// plixa.py.obs_reader: observation loading from network archives and GHOST.
#include <pybind11/pybind11.h>

#include "loader_support.hpp"
#include "obs_reader_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(obs_reader, m) {
    m.doc() = "Observation loading of plixa: network archives and GHOST monthly files.";

    // The libraries the loaders use, imported when the module loads: a
    // missing one makes the module fail to load rather than a later call.
    for (const char* library :
         {"os", "glob", "sys", "logging", "warnings", "traceback", "numpy", "pandas", "xarray",
          "netCDF4", "cftime", "tqdm", "concurrent.futures"})
        py::module_::import(library);

    // Bound by name, as the calls look them up on this module.
    py::module_ utils = py::module_::import("plixa.py.utils");
    m.attr("extract_date_from_filename") = utils.attr("extract_date_from_filename");
    m.attr("summarize_observation_dataset") = utils.attr("summarize_observation_dataset");
    m.attr("get_var_catalog") = py::module_::import("plixa.py.style").attr("get_var_catalog");

    plixa::obs_reader::set_module(m);
    plixa::obs_reader::register_ghost_loader(m);
    plixa::obs_reader::register_network_loader(m);
    plixa::obs_reader::register_kernels(m);
}
