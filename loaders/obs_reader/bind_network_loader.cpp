/*
 * Exposes the network loader to Python as load_observations. The keyword arguments are gathered
 * into one NetworkRequest, and the loader's result is returned unchanged. Apart from the debug
 * flag, the values are handed on as Python objects, without checks at this level.
 */
#include <pybind11/pybind11.h>

#include "loader_support.hpp"
#include "network_loader.hpp"
#include "obs_reader_bindings.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::obs_reader {

void register_network_loader(py::module_& m) {
    m.def(
        "load_observations",
        [](py::object obs_base_dir, py::object start_date, py::object end_date, py::object obs_type,
           py::object obs_version, py::object region_bounds, py::object debug,
           py::object max_workers, py::object time_average, py::object variables,
           py::object variable_contexts) {
            // The initialisers are matched by position and have to keep the field order of
            // NetworkRequest. A new option needs its place here, in the lambda's parameters and in
            // the py::arg list, since pybind11 pairs the last two by order. obs_version has no
            // default, whereas load_ghost_observations falls back to "latest".
            NetworkRequest request{obs_base_dir, start_date,    end_date,         obs_type,
                                   obs_version,  region_bounds, truthy(debug),    max_workers,
                                   time_average, variables,     variable_contexts};
            return load_observations(request);
        },
        py::arg("obs_base_dir"), py::arg("start_date"), py::arg("end_date"), py::arg("obs_type"),
        py::arg("obs_version"), py::arg("region_bounds") = py::none(), py::arg("debug") = false,
        py::arg("max_workers") = 8, py::arg("time_average") = "daily",
        py::arg("variables") = py::none(), py::arg("variable_contexts") = py::none(),
        "Load the observations of one network, version and period.\n\n"
        "Files under <obs_base_dir>/<network>/<version>/*/ whose names give dates\n"
        "overlapping the period are decoded in max_workers threads. Returns a dict\n"
        "from file date (the period start for undated files) to an xarray Dataset\n"
        "with longitudes on 0..360, keys in date order. Types beginning with\n"
        "'ghost-' or 'ghost_' are loaded by load_ghost_observations.");
}

}  // namespace plixa::obs_reader
