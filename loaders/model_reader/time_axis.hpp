// Time axes of model datasets through the kernels: forecast step values in
// hours, valid times as a datetime64 array, and the cut to the period.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

#include "plixa/core/arrays.hpp"

namespace plixa::model_reader {
namespace py = pybind11;

// Step values as numbers of hours: durations converted exactly, plain
// numbers taken as hours (the GRIB rule).
Array<double> hours_of_steps(py::handle values);

// How the hours of a gridded NetCDF file's steps were found.
enum class StepSource {
    durations,      // duration values, converted exactly
    unit_word,      // the unit word of the `units` attribute
    small_values,   // no unit: largest below 100, taken as hours
    medium_values,  // no unit: largest below 10000, taken as seconds
    huge_values,    // no unit: largest above 1e9, taken as nanoseconds
    undetermined,   // no unit and no telling size: taken as hours
};

struct StepHours {
    Array<double> hours;
    StepSource source;
};

// Step values of a gridded NetCDF file in hours: durations converted; plain
// numbers by the unit word of `units` (lower-cased and stripped; empty when
// there is none), else by the size of the largest value.
StepHours netcdf_step_hours(py::handle values, const std::string& units);

// The name of the unit a guess took ("hours", "seconds", "nanoseconds").
const char* guessed_unit_name(StepSource source);

// base (datetime64 values, flattened) x hours: base times outer, steps
// inner, as a datetime64[ns] array.
py::object valid_times(py::handle base_times, const Array<double>& hours);

// The stored "time" axis of a file on a calendar other than the standard
// one (noleap, all_leap, 360_day, read with its times undecoded): its
// instants on the standard calendar, the dates that calendar lacks
// (30 February) as kNaT and counted. None for the standard calendars, for
// a file without a one-dimensional "time" of "since" units, and for forms
// the C++ decoding leaves to others (xarray decodes those).
struct CalendarTimes {
    Array<std::int64_t> stamps;
    std::size_t absent = 0;
    std::string calendar;
    std::string dimension;
};
std::optional<CalendarTimes> other_calendar_times(py::handle raw);

// The dataset with `times` as its "time" coordinate (opened without it),
// the steps on dates the standard calendar lacks left out with one warning.
py::object with_calendar_times(py::handle ds, const CalendarTimes& times, const std::string& base);

// The dataset cut to start..end (an end at midnight keeps its whole day),
// when it has a "time" coordinate and both ends are given; None when "time"
// is a dimension and nothing is left (the warning is logged). Order and
// repeated times are kept.
py::object cut_to_period(py::handle ds, py::handle start_date, py::handle end_date, bool debug,
                         const std::string& base);

}  // namespace plixa::model_reader
