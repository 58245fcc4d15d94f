// Values of one experiment's gridded field, and of an observation column,
// for the reference and experiment axes of a scatter plot.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::scatter_charts {
namespace py = pybind11;

// The field at the surface level of its vertical dimension `vertical`
// (plixa's surface rule: model level 137 or the last level, the pressure
// level nearest the ground).
py::object at_surface(const py::object& field, const char* vertical);

// The experiment's field reduced for a scatter plot: the first dataset's
// `variable` at the surface (of `level`, else of `plev`) or summed
// over the vertical in burden mode, averaged over `time`, restricted to the
// region and computed, missing values kept. None after a logged reason;
// errors are logged with their traceback and give None as well.
py::object reduced_experiment_field(py::handle datasets_mod_by_exp, py::handle exp_name,
                                    py::handle variable, bool use_burden, py::handle region_bounds);

// The values of a reduced field that are not NaN, flattened in row-major
// order (a copy in the field's dtype), after the two closing log lines.
py::object valid_field_values(py::handle field, py::handle exp_name);

// _extract_experiment_data: the reduced field's valid values, or None.
py::object extract_experiment_data(py::handle datasets_mod_by_exp, py::handle exp_name,
                                   py::handle variable, bool use_burden, py::handle region_bounds);

// _extract_observation_data: the observation column's values inside the
// region, NaN dropped (a copy), or None.
py::object extract_observation_data(py::handle station_timeseries_obs, py::handle variable,
                                    py::handle region_bounds, bool debug);

}  // namespace plixa::scatter_charts
