/*
 * Binds the measurement of the datasets' time spacing, forwarding the datasets and the field name
 * as Python objects to infer_time_frequency.
 */
#include "plixa/core/objects.hpp"
#include "stations_bindings.hpp"
#include "time_frequency.hpp"

namespace plixa::stations {

void register_time_frequency(py::module_& m) {
    m.def(
        "infer_time_frequency_from_datasets",
        [](py::object datasets, py::object time_field, py::object debug) {
            // The C++ function has a shorter name than the Python one. Its text is returned
            // unchanged, and only debug is converted, by truthiness.
            return infer_time_frequency(datasets, time_field, truthy(debug));
        },
        py::arg("datasets"), py::arg("time_field") = "time", py::arg("debug") = false,
        "The spacing of the datasets' time steps as a pandas frequency text.\n\n"
        "The median of every strictly positive step between consecutive times,\n"
        "pooled over the datasets, as '<n>S', '<n>T', '<n>H', '<n>D' or '<n>W'\n"
        "(truncated); 'H' when nothing can be measured. A dataset without the\n"
        "time field uses its first date-time dimension (kept for later ones).");
}

}  // namespace plixa::stations
