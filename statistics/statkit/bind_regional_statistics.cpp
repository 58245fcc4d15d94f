/*
 * Exposes the two regional statistics operations to Python on the module passed in. Each binding
 * is a thin lambda that hands data, variable and tavg on unchanged, so their types are checked in
 * the C++ functions and not by pybind11. Only debug is converted here, and it may be left out.
 */
#include <pybind11/pybind11.h>

#include "plixa/core/objects.hpp"
#include "regional_statistics.hpp"
#include "statkit_bindings.hpp"

namespace plixa::statkit {

void register_regional_statistics(py::module_& m) {
    m.def(
        "compute_regional_statistics",
        [](const py::object& data, const py::object& variable, const py::object& tavg,
           const py::object& debug) {
            // debug is taken as a plain object because pybind11's own bool conversion refuses
            // values such as strings; truthy then reduces whatever came in to a bool.
            return compute_regional_statistics(data, variable, tavg, truthy(debug));
        },
        py::arg("data"), py::arg("variable"), py::arg("tavg"), py::arg("debug") = false,
        "Statistics of a whole region: the series of every site of data (site id ->\n"
        "{'time': [...], '<variable>_obs': [...], '<variable>_<experiment>': [...]})\n"
        "pooled into one sample, scored as the station 'REGIONAL' ('Regional Mean'),\n"
        "with the observation row first. An empty table when no site has observations.");
    m.def(
        "compute_regional_statistics_from_collocated_dict",
        [](const py::object& data, const py::object& variable, const py::object& tavg,
           const py::object& debug) {
            return compute_regional_statistics_from_collocated_dict(data, variable, tavg,
                                                                    truthy(debug));
        },
        py::arg("data"), py::arg("variable"), py::arg("tavg"), py::arg("debug") = false,
        "Regional statistics of a dict of site series without the observation row: the\n"
        "pooled rows without an observation are dropped first, so the period spans the\n"
        "rows that keep one. An empty table when no site contributes an observation.");
}

}  // namespace plixa::statkit
