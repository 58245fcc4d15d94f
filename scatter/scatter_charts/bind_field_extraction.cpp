/*
 * Binds the two functions that supply the values of a scatter plot, one reading model datasets and
 * the other a station table. The lambdas turn flags into C++ bools by Python truthiness and pass
 * the data objects on as they came.
 */
#include <pybind11/pybind11.h>

#include "field_extraction.hpp"
#include "plixa/core/objects.hpp"
#include "scatter_bindings.hpp"

namespace plixa::scatter_charts {

void register_field_extraction(py::module_& m) {
    // None of the six arguments has a default, so leaving one out raises a TypeError.
    m.def(
        "_extract_experiment_data",
        [](const py::object& datasets_mod_by_exp, const py::object& exp_name,
           const py::object& variable, const py::object& use_burden,
           const py::object& region_bounds, const py::object& /*debug*/) {
            // Any Python value works as the switch: None or 0 selects the surface level, 1 or True
            // the vertical sum.
            return extract_experiment_data(datasets_mod_by_exp, exp_name, variable,
                                           truthy(use_burden), region_bounds);
        },
        py::arg("datasets_mod_by_exp"), py::arg("exp_name"), py::arg("variable"),
        py::arg("use_burden"), py::arg("region_bounds"), py::arg("debug"),
        "The valid values of an experiment's field as one flat array: the first dataset's\n"
        "variable at the surface (last level) or summed over the vertical (use_burden),\n"
        "averaged over time, inside region_bounds. None when it cannot be had (logged).");

    // Only `debug` may be left out here. A None result means that no row qualified, so callers
    // have to test for it before using the array.
    m.def(
        "_extract_observation_data",
        [](const py::object& station_timeseries_obs, const py::object& variable,
           const py::object& region_bounds, const py::object& debug) {
            return extract_observation_data(station_timeseries_obs, variable, region_bounds,
                                            truthy(debug));
        },
        py::arg("station_timeseries_obs"), py::arg("variable"), py::arg("region_bounds"),
        py::arg("debug") = false,
        "The values of the observation column ('<variable>_obs', else '<variable>') of\n"
        "the rows inside region_bounds, NaN dropped, as a new array; None when there\n"
        "are none (logged).");
}

}  // namespace plixa::scatter_charts
