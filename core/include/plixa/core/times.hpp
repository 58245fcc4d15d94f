#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "plixa/core/arrays.hpp"
#include "plixa/pure/cf_time.hpp"
#include "plixa/pure/time.hpp"

namespace plixa {
namespace py = pybind11;

// Time values crossing between Python and C++. Need the GIL.

// pandas.Timestamp(value).value: nanoseconds since the epoch of anything
// pandas reads as one instant (a str, a datetime, a numpy datetime64, ...).
std::int64_t timestamp_value(py::handle value);

// A pandas DatetimeIndex over int64 nanoseconds (kNaT is NaT), without a copy.
py::object datetime_index(const Array<std::int64_t>& stamps);

// keep[i] = times[i] lies in `window` (plixa/pure/time.hpp's select_in_window
// over the times as nanoseconds, with the GIL released), as a numpy bool
// array; `kept` (when given) receives how many rows are kept.
Array<bool> mask_in_window(py::handle times, const DateWindow& window, std::size_t* kept = nullptr);

// Raises the error pandas raises for civil parts it cannot stamp: ValueError
// ("day is out of range for month"), or pandas' OutOfBoundsDatetime.
[[noreturn]] void raise_stamp_error(StampError error, const CivilTime& parts);

// The time stamps of converted dates (datetime or cftime objects, any
// shape; anything else goes through pandas.Timestamp), each cut to its whole
// second (the fraction dropped), as a DatetimeIndex in the order of the
// values. A date no time stamp can hold (30 February of a 360-day calendar,
// a year beyond 2262) raises the error pandas raises for it.
py::object dates_to_timestamps(py::handle dates);

// Numbers stored in CF "<unit> since <date>" units, as netCDF4.num2date(
// values, units, calendar) converts them, each date cut to its whole second,
// as a DatetimeIndex in the order of the (flattened) values. `calendar` is
// the text of the variable's calendar attribute. Missing values (NaN, masked
// entries) are NaT. The forms decode_since_stamps decodes never reach
// netCDF4; every other form (and its error) is netCDF4's.
//
// With `absent` given, the dates of a noleap, all_leap or 360_day calendar
// that the standard calendar lacks (30 February) are NaT, counted in
// `*absent`, where netCDF4's dates would fail to become time stamps.
py::object decode_since_times(py::handle values, py::handle units, py::handle calendar,
                              std::size_t* absent = nullptr);

// The C++ decoding of decode_since_times alone, at either precision: int64
// nanoseconds in the order of the flattened values (NaN and masked entries
// kNaT), read from the numeric buffer with the GIL released. Nothing when
// netCDF4 must decide: units or a calendar that are no ASCII text or not of
// the forms plixa/pure/cf_time.hpp decodes, values that are not numbers, or
// a value decode_cf_times leaves to netCDF4. `absent` as decode_cf_times
// takes it: dates the standard calendar lacks counted, as kNaT.
std::optional<Array<std::int64_t>> decode_since_stamps(py::handle values, py::handle units,
                                                       py::handle calendar, CfPrecision precision,
                                                       std::size_t* absent = nullptr);

}  // namespace plixa
