// Whether the model field has several vertical levels, and the time-series
// entry that only logs.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::processing {
namespace py = pybind11;

// True when `variable` has a vertical dimension ("level", "lev", "plev",
// "pressure", "height", "z": the first of these it has decides) of more than
// one level in the first dataset of the first experiment; the others are
// taken to have the same levels.
bool has_multiple_levels(const py::object& datasets_mod_by_exp, const py::object& variable,
                         bool debug);

// The same test on the datasets of one experiment (its first dataset).
bool datasets_have_multiple_levels(const py::object& datasets, const py::object& variable,
                                   bool debug);

void process_time_series(bool debug);

}  // namespace plixa::processing
