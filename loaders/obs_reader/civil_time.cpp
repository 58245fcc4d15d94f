/*
 * Converts between civil dates and int64 nanosecond stamps, and moves stamps by whole months.
 * Failures come back as StampError codes, with the stamp output left unwritten; stamp_error_text
 * turns a code and the civil parts into a message. Both conversions pass through day numbers
 * counted from 1970-01-01 and check the range before a value is stored as 64 bits.
 */
#include "civil_time.hpp"

#include <limits>

namespace plixa::obs_reader {
namespace {

std::string two_digits(std::int64_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Whole seconds since the epoch that fit int64 nanoseconds (pandas keeps
// INT64_MIN for NaT, so the lowest stamp is INT64_MIN + 1).
constexpr std::int64_t kMinSeconds = -9'223'372'036;  // ceil((INT64_MIN + 1) / 1e9)
// One second more would exceed INT64_MAX once multiplied by 1e9.
constexpr std::int64_t kMaxSeconds = 9'223'372'036;   // floor(INT64_MAX / 1e9)

}  // namespace

StampError timestamp_ns(const CivilTime& t, std::int64_t& stamp) {
    if (t.year < 1 || t.year > 9999) return StampError::year_range;
    if (t.month < 1 || t.month > 12) return StampError::month_range;
    // The year and month are checked first, so days_in_month is asked about a real month only.
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return StampError::day_range;
    if (t.hour < 0 || t.hour > 23) return StampError::hour_range;
    if (t.minute < 0 || t.minute > 59) return StampError::minute_range;
    if (t.second < 0 || t.second > 59) return StampError::second_range;
    const std::int64_t seconds = days_from_civil(t.year, t.month, t.day) * 86'400 + t.hour * 3'600 +
                                 t.minute * 60 + t.second;
    // Checking whole seconds here keeps the multiplication below from overflowing.
    if (seconds < kMinSeconds || seconds > kMaxSeconds) return StampError::out_of_bounds;
    stamp = seconds * kNanosPerSecond;
    return StampError::none;
}

std::string stamp_error_text(StampError error, const CivilTime& t) {
    switch (error) {
        case StampError::none: return "";
        case StampError::year_range: return "year " + std::to_string(t.year) + " is out of range";
        case StampError::month_range: return "month must be in 1..12";
        case StampError::day_range: return "day is out of range for month";
        case StampError::hour_range: return "hour must be in 0..23";
        case StampError::minute_range: return "minute must be in 0..59";
        case StampError::second_range: return "second must be in 0..59";
        case StampError::out_of_bounds:
            return "Out of bounds nanosecond timestamp: " + std::to_string(t.year) + "-" +
                   two_digits(t.month) + "-" + two_digits(t.day) + " " + two_digits(t.hour) + ":" +
                   two_digits(t.minute) + ":" + two_digits(t.second);
    }
    return "";
}

StampError add_months(std::int64_t stamp, std::int64_t months, std::int64_t& result,
                      CivilTime& parts) {
    // Flooring keeps the time of day non-negative before 1970. A stamp of -1 gives day -1 and
    // 86'399'999'999'999 ns, the last nanosecond of 1969-12-31; truncation would give day 0 and -1
    // ns.
    const std::int64_t days = floor_div(stamp, kNanosPerDay);
    const std::int64_t time_of_day = stamp - days * kNanosPerDay;
    const auto [year, month, day] = civil_from_days(days);

    // Beyond this the target year is far outside any time stamp anyway.
    constexpr std::int64_t kLimit = 12 * 1'000'000;
    if (months > kLimit || months < -kLimit) {
        parts = CivilTime{months > 0 ? 999'999 : -999'999, month, day, 0, 0, 0};
        return StampError::out_of_bounds;
    }
    // Months are counted from year 0 with January as 0. For 2020-01-31 plus 1 the index is 24'241,
    // giving year 2020 and month 2, and the day is then clamped to 29. Minus 1 gives 24'239, which
    // is December 2019.
    const std::int64_t index = year * 12 + (month - 1) + months;
    parts.year = floor_div(index, 12);
    parts.month = index - parts.year * 12 + 1;
    const std::int64_t last = days_in_month(parts.year, parts.month);
    parts.day = day < last ? day : last;
    // The parts hold whole seconds, while the stamp below keeps its fraction because it adds
    // time_of_day itself.
    const std::int64_t seconds_of_day = time_of_day / kNanosPerSecond;
    parts.hour = seconds_of_day / 3'600;
    parts.minute = seconds_of_day / 60 % 60;
    parts.second = seconds_of_day % 60;

    const std::int64_t new_days = days_from_civil(parts.year, parts.month, parts.day);
    // A shift of up to a million years gives a product far beyond 64 bits, so the range test needs
    // the wider type. The test also refuses a value equal to kNaT, which would read as a missing
    // time.
    const __int128 value = static_cast<__int128>(new_days) * kNanosPerDay + time_of_day;
    if (value <= static_cast<__int128>(kNaT) ||
        value > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()))
        return StampError::out_of_bounds;
    result = static_cast<std::int64_t>(value);
    return StampError::none;
}

}  // namespace plixa::obs_reader
