// Times stored as numbers in CF "<unit> since <reference>" units, decoded to
// time stamps (int64 nanoseconds since 1970-01-01) directly from the numeric
// buffer. The dates are the ones netCDF4.num2date gives for the same units
// and calendar (with only_use_cftime_datetimes=False), for the forms decoded
// here; every other form is reported as not decodable, and the caller hands
// it to netCDF4. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "plixa/pure/time.hpp"

namespace plixa {

// The unit words netCDF4 accepts, in any letter case: "microseconds" to
// "days" with their singular and abbreviated forms ("msec", "s", "hrs", "d",
// ...). "months" (360_day) and "common_years" (noleap) are not decoded here.
enum class CfTimeUnit { microseconds, milliseconds, seconds, minutes, hours, days };

std::optional<CfTimeUnit> cf_time_unit(std::string_view word);
std::int64_t microseconds_per(CfTimeUnit unit);

// Calendar names as CF writes them, in any letter case, synonyms included
// ("gregorian" is "standard", "365_day" is "noleap", "366_day" "all_leap").
enum class CfCalendar { standard, proleptic_gregorian, noleap, all_leap, days_360, julian };

std::optional<CfCalendar> cf_calendar(std::string_view name);

// The reference instant of the units, as written (before the offset from
// UTC is applied), in the calendar of the variable.
struct CfReference {
    CivilTime time{1, 1, 1, 0, 0, 0};
    std::int64_t microsecond = 0;
    std::int64_t utc_offset_minutes = 0;  // "+01:00" is 60
};

struct CfSinceUnits {
    CfTimeUnit unit;
    CfReference reference;
};

// Whether `units` names a "since" form at all (the word, anywhere).
inline bool has_since(std::string_view units) {
    return units.find("since") != std::string_view::npos;
}

// "<unit> since <date>[<T or blank><hh>:<mm>[:<ss>[.<fraction>]][[blank]<Z or ±hh[[:]mm]>]][ UTC]"
// with white space between the three parts, the unit word in any case, the
// year written with one to four digits and month, day, hour, minute and
// second with one or two. Nothing for any other text: netCDF4 reads more
// forms, and rejects some of these (an invalid date), so a caller that gets
// nothing, or whose decoding fails, asks netCDF4.
std::optional<CfSinceUnits> parse_cf_since_units(std::string_view units);

// How decoded instants are rounded.
enum class CfPrecision {
    microseconds,   // the instant netCDF4 gives (its resolution is 1 µs)
    whole_seconds,  // cut to its whole second (towards the earlier second)
};

// Decodes `n` stored values into time stamps. NaN values (missing or fill
// values that the reader turned into NaN) become kNaT. Returns false, with
// `out` in an unspecified state, when any value cannot be decoded here: a
// calendar or reference date not handled (julian; "standard" before
// 1582-10-15; a reference date the calendar does not have), an integer
// overflow, or a date that a time stamp cannot hold (a year outside
// 1677..2262, 30 February of a 360-day calendar). The caller then decodes
// the whole buffer through netCDF4, which gives its own result or error.
// With `absent` given, a date of a noleap, all_leap or 360_day calendar
// that the standard calendar lacks (30 February, 29 February of a common
// year) is no failure: it becomes kNaT and is counted in `*absent`.
bool decode_cf_times(const double* values, std::size_t n, const CfSinceUnits& units,
                     CfCalendar calendar, CfPrecision precision, std::int64_t* out,
                     std::size_t* absent = nullptr);
bool decode_cf_times(const std::int64_t* values, std::size_t n, const CfSinceUnits& units,
                     CfCalendar calendar, CfPrecision precision, std::int64_t* out,
                     std::size_t* absent = nullptr);

}  // namespace plixa
