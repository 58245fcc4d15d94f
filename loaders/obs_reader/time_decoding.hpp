// Time decoding of observation files: numbers in "<unit> since <date>"
// units turned into time stamps through netCDF4's calendar conversion, and
// the month counts that GHOST's monthly files store.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::obs_reader {
namespace py = pybind11;

// netCDF4.num2date(values, units, calendar), then one time stamp per date
// built from its year, month, day, hour, minute and second (fractions of a
// second dropped), as a pandas DatetimeIndex in the order of the values.
// A date no time stamp can hold (30 February of a 360-day calendar, a year
// beyond 2262) raises the error pandas raises for it.
py::object decode_since_times(py::handle values, py::handle units, py::handle calendar);

// The time stamps of converted dates (datetime or cftime objects; anything
// else goes through pandas.Timestamp).
py::object dates_to_timestamps(py::handle dates);

// Whether two or more times all decode to one instant (the earliest equals
// the latest).
bool times_all_identical(py::handle times);

// Mean step between consecutive times, in seconds (NaN without a pair).
double mean_time_step_seconds(py::handle times);

// reference + DateOffset(months=int(v)) for every raw value v (truncated
// toward zero), as a DatetimeIndex.
py::object add_months_to_reference(py::handle reference, py::handle raw_values);

}  // namespace plixa::obs_reader
