/*
 * Exposes the GHOST loader to Python as load_ghost_observations. The binding does no loading
 * itself: it packs the keyword arguments into one GhostRequest and returns what the C++ loader
 * gives back. Arguments stay Python objects, apart from the debug flag.
 */
#include <pybind11/pybind11.h>

#include "ghost_loader.hpp"
#include "loader_support.hpp"
#include "obs_reader_bindings.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::obs_reader {

void register_ghost_loader(py::module_& m) {
    m.def(
        "load_ghost_observations",
        [](py::object obs_base_dir, py::object start_date, py::object end_date, py::object network,
           py::object obs_version, py::object variables, py::object frequency,
           py::object region_bounds, py::object debug, py::object variable_contexts) {
            // The values are matched by position, so their order here must follow that of
            // GhostRequest, not that of the Python signature. truthy accepts a debug value of any
            // Python type, such as 1 or None, where a bool parameter could refuse it.
            GhostRequest request{obs_base_dir,  start_date,       end_date,  network,
                                 obs_version,   variables,        frequency, region_bounds,
                                 truthy(debug), variable_contexts};
            return load_ghost_observations(request);
        },
        py::arg("obs_base_dir"), py::arg("start_date"), py::arg("end_date"), py::arg("network"),
        py::arg("obs_version") = "latest", py::arg("variables") = py::none(),
        py::arg("frequency") = "daily", py::arg("region_bounds") = py::none(),
        py::arg("debug") = false, py::arg("variable_contexts") = py::none(),
        "Load GHOST (Globally Harmonised Observations in Space and Time) observations.\n\n"
        "Reads <obs_base_dir>/<network>/<version>/<YYYYMM>/<variable>_<frequency>.nc\n"
        "for the months of the period. Returns a dict from '<YYYYMM>_<variable>' to\n"
        "an xarray Dataset (files of one key concatenated along 'station').");
}

}  // namespace plixa::obs_reader
