// _compute_dataset_difference: the experiment-minus-reference field of one
// variable that every difference map draws.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// (difference dataset, scale factor): a shallow copy of the experiment's
// first dataset holding exp - ref (plain), log10(exp) - log10(ref), or
// (exp - ref) * a power of ten (normalised; the factor is returned), both
// fields first summed over the vertical (burden) and averaged over time.
// Levels the two store in opposite orders are paired by value.
// (None, None) after a logged refusal or failure.
py::tuple compute_dataset_difference(py::handle datasets_exp, py::handle datasets_ref,
                                     py::handle variable, py::handle exp_name, py::handle ref_name,
                                     bool use_log_scale, bool use_normalized_scale, bool is_burden,
                                     bool debug, py::handle config);

}  // namespace plixa::map_charts
