// Times as the tables hold them: int64 nanoseconds since 1970-01-01 in the
// proleptic Gregorian calendar (numpy's datetime64[ns], pandas' Timestamp),
// with pandas' range checks and messages, so times fail exactly where
// pandas.Timestamp(...) would. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace plixa {

// The missing time (NaT).
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerMinute = 60 * kNanosPerSecond;
constexpr std::int64_t kNanosPerHour = 3'600 * kNanosPerSecond;
constexpr std::int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;

// Division rounding towards minus infinity (Python's //).
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return (a % b != 0 && (a < 0) != (b < 0)) ? a / b - 1 : a / b;
}

// The remainder of floor_div (Python's %): the sign of `b`.
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

constexpr bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr std::int64_t days_in_month(std::int64_t year, std::int64_t month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date (no range checks).
constexpr std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

// The date of a day count since 1970-01-01.
constexpr CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floor_div(days, 146097);
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    return {year_of_era + era * 400 + (month <= 2), month,
            day_of_year - (153 * shifted_month + 2) / 5 + 1};
}

// Whole-second civil parts of a time.
struct CivilTime {
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
};

// The civil parts of a time stamp (not kNaT); the fraction of a second is
// left out.
CivilTime civil_time_from_ns(std::int64_t stamp);

enum class StampError {
    none,
    year_range,  // outside 1..9999, as datetime refuses it
    month_range,
    day_range,
    hour_range,
    minute_range,
    second_range,
    out_of_bounds,  // a valid date that nanoseconds since 1970 cannot hold
};

// The time stamp of whole-second civil parts, as pandas.Timestamp(y, m, d,
// H, M, S) builds it; StampError::none on success.
StampError timestamp_ns(const CivilTime& time, std::int64_t& stamp);

// The message pandas gives for `error` with these parts ("day is out of
// range for month", "Out of bounds nanosecond timestamp: 2262-04-12 00:00:00").
std::string stamp_error_text(StampError error, const CivilTime& time);

// stamp + DateOffset(months=months): the day clamped to the end of the
// target month, the time of day kept. The civil parts of the result are
// written to `result_parts` (for the out-of-bounds message).
StampError add_months(std::int64_t stamp, std::int64_t months, std::int64_t& result,
                      CivilTime& result_parts);

// "YYYY-MM-DD HH:MM:SS" (strftime's "%Y-%m-%d %H:%M:%S") of a time stamp
// (not kNaT), the fraction of a second left out: exactly 19 characters
// (time stamps hold the years 1677 to 2262).
void format_date_time(std::int64_t stamp, char (&text)[19]);
std::string format_date_time(std::int64_t stamp);

// ---------------------------------------------------------------- buffers
// Loops over time stamps (kNaT for missing), run with the GIL released.

// The rows kept by a date window, both ends inclusive, in nanoseconds.
struct DateWindow {
    std::int64_t first;
    std::int64_t last;
};

// A window from `start` to `end`: an end at midnight covers that whole day
// (up to the next midnight, exclusive); an end with a time of day stops at
// that instant, inclusive.
DateWindow date_window(std::int64_t start, std::int64_t end);

// keep[i] = times[i] lies in the window (missing times never do); returns
// the number of rows kept.
std::size_t select_in_window(const std::int64_t* times, std::size_t n, const DateWindow& window,
                             bool* keep);

// Whether the valid (non-missing) times are all one instant, with at least
// one valid time: the earliest equals the latest. Stops at the first
// difference.
bool all_times_identical(const std::int64_t* times, std::size_t n);

// Whether every time that is not `missing` falls on midnight.
bool all_at_midnight(const std::int64_t* times, std::size_t n, std::int64_t missing = kNaT);

// Mean of the differences between consecutive times in seconds, over the
// pairs where both are present; NaN when there is no such pair.
double mean_step_seconds(const std::int64_t* times, std::size_t n);

}  // namespace plixa
