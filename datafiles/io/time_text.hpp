// Text of date-times as the CSV station files write them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plixa::datafiles {

// Whether every date-time (nanoseconds since 1970-01-01, values equal to
// `missing` skipped) falls on midnight: pandas then writes the dates alone,
// while the station files always carry the time of day.
bool all_at_midnight(const std::int64_t* ns, std::size_t count, std::int64_t missing);

// "YYYY-MM-DD HH:MM:SS" of a date-time given in nanoseconds since
// 1970-01-01 (the fraction of a second left out): exactly 19 characters.
void format_date_time(std::int64_t ns, char (&text)[19]);

}  // namespace plixa::datafiles
