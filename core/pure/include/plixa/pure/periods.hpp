// The averaging periods of the station series and of the time averaging:
// days, weeks from Monday to Sunday, calendar months and years, numbered
// from 1970 and labelled as pandas' resampling labels them ("D" by the
// day, "W" (W-SUN) by the Sunday that ends the week, "M" and "A" by the
// last day of the month or year), each at midnight. Pure C++ (no Python).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace plixa {

enum class AveragePeriod { day, week, month, year };

// The period of a time-average name ("daily", "weekly", "monthly",
// "annual", compared exactly); none for any other name ("raw", "mean").
std::optional<AveragePeriod> average_period(std::string_view name);

// pandas' resampling rule of the period: "D", "W", "M" or "A".
const char* resampling_rule(AveragePeriod period);

// The number of the period holding a day (days since 1970-01-01, negative
// before): consecutive periods have consecutive numbers, the one holding
// 1970-01-01 is 0 (for weeks: the week of Monday 1969-12-29).
std::int64_t period_number(AveragePeriod period, std::int64_t days);

// The labelling day of a period number (days since 1970-01-01).
std::int64_t period_label_day(AveragePeriod period, std::int64_t number);

}  // namespace plixa
