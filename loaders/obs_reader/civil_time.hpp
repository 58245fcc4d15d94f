// Calendar arithmetic on nanosecond time stamps (proleptic Gregorian, the
// calendar of pandas' Timestamp), with the range checks and messages of
// pandas, so decoded times fail exactly where Timestamp(...) would.
#pragma once
#include <cstdint>
#include <string>

#include "plixa/core/civil_date.hpp"

namespace plixa::obs_reader {

constexpr std::int64_t kNaT = INT64_MIN;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerDay = 86'400 * kNanosPerSecond;

struct CivilTime {
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
};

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

// The message pandas gives for `error` with these parts.
std::string stamp_error_text(StampError error, const CivilTime& time);

// stamp + DateOffset(months=months): the day clamped to the end of the
// target month, the time of day kept. The civil parts of the result are
// written to `result_parts` (for the out-of-bounds message).
StampError add_months(std::int64_t stamp, std::int64_t months, std::int64_t& result,
                      CivilTime& result_parts);

}  // namespace plixa::obs_reader
