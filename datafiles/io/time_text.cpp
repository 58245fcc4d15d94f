/*
 * Breaks a nanosecond count into day and time of day by floor division, then writes each part as
 * fixed-width digits straight into the caller's buffer, with no terminating null.
 */
#include "time_text.hpp"

#include "plixa/core/civil_date.hpp"

namespace plixa::datafiles {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Fills from the right and pads with zeros, so 7 at width 2 gives "07"; `value` must not be
// negative.
void digits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

// An empty array, or one holding only missing values, counts as all midnight.
bool all_at_midnight(const std::int64_t* ns, std::size_t count, std::int64_t missing) {
    constexpr std::int64_t day = kSecondsPerDay * kNanosecondsPerSecond;
    for (std::size_t i = 0; i < count; ++i)
        if (ns[i] != missing && ns[i] - floor_div(ns[i], day) * day != 0) return false;
    return true;
}

void format_date_time(std::int64_t ns, char (&text)[19]) {
    // Flooring keeps `of_day` within 0 to 86399 before 1970 too: -1 ns is second -1, day -1, hence
    // 23:59:59.
    std::int64_t seconds = floor_div(ns, kNanosecondsPerSecond);
    std::int64_t days = floor_div(seconds, kSecondsPerDay);
    std::int64_t of_day = seconds - days * kSecondsPerDay;
    const CivilDate date = civil_from_days(days);
    digits(text, date.year, 4);
    text[4] = '-';
    digits(text + 5, date.month, 2);
    text[7] = '-';
    digits(text + 8, date.day, 2);
    text[10] = ' ';
    digits(text + 11, of_day / 3600, 2);
    text[13] = ':';
    digits(text + 14, of_day / 60 % 60, 2);
    text[16] = ':';
    digits(text + 17, of_day % 60, 2);
}

}  // namespace plixa::datafiles
