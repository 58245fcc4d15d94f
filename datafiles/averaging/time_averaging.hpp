// Time averaging of long-format station tables.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::averaging {
namespace py = pybind11;

// The table averaged over `time_avg`: "daily", "weekly", "monthly" or
// "annual" means of every column over all stations, "mean" the period mean of
// `variable` on every row, anything else a copy. `time` comes first, rows
// are numbered afresh. Library errors reach the caller.
py::object apply_time_averaging(const py::object& df, const py::object& time_avg,
                                const py::object& variable);

}  // namespace plixa::averaging
