// Time decoding of observation files beyond core's "since" decoding
// (plixa/core/times.hpp): the checks on decoded times, and the month counts
// that GHOST's monthly files store.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::obs_reader {
namespace py = pybind11;

// Whether two or more times all decode to one instant (the earliest equals
// the latest).
bool times_all_identical(py::handle times);

// Mean step between consecutive times, in seconds (NaN without a pair).
double mean_time_step_seconds(py::handle times);

// reference + DateOffset(months=int(v)) for every raw value v (truncated
// toward zero), as a DatetimeIndex.
py::object add_months_to_reference(py::handle reference, py::handle raw_values);

}  // namespace plixa::obs_reader
