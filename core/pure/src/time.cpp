/*
 * Converts between int64 nanosecond stamps since 1970 and calendar fields, and adds months,
 * formats stamps and scans arrays of times. Stamps are split with floor division, so times before
 * 1970 get a non-negative time of day. Conversions that can fail return a StampError and write the
 * stamp only on success; stamp_error_text turns the code and the fields into a message. The array
 * scans treat kNaT, or a marker given by the caller, as a missing time.
 */
#include "plixa/pure/time.hpp"

#include <cmath>

#include "plixa/pure/vector_clones.hpp"

namespace plixa {
namespace {

std::string two_digits(std::int64_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Fills from the right with leading zeros: 7 at width 2 gives "07". Needs a value that isn't
// negative; digits beyond width are dropped.
void write_digits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Whole seconds since the epoch that fit int64 nanoseconds (pandas keeps
// INT64_MIN for NaT, so the lowest stamp is INT64_MIN + 1).
constexpr std::int64_t kMinSeconds = -9'223'372'036;  // ceil((INT64_MIN + 1) / 1e9)
constexpr std::int64_t kMaxSeconds = 9'223'372'036;   // floor(INT64_MAX / 1e9)

}  // namespace

CivilTime civil_time_from_ns(std::int64_t stamp) {
    // Drops the fraction of a second by rounding down: stamp -1 falls in second -1, which is
    // 23:59:59 on 1969-12-31.
    const std::int64_t seconds = floor_div(stamp, kNanosPerSecond);
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t of_day = seconds - days * kSecondsPerDay;
    const CivilDate date = civil_from_days(days);
    return {date.year, date.month, date.day, of_day / 3'600, of_day / 60 % 60, of_day % 60};
}

// Reports the first field out of range, from year down to second. The month is checked before the
// day because days_in_month needs a valid one.
StampError timestamp_ns(const CivilTime& t, std::int64_t& stamp) {
    if (t.year < 1 || t.year > 9999) return StampError::year_range;
    if (t.month < 1 || t.month > 12) return StampError::month_range;
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return StampError::day_range;
    if (t.hour < 0 || t.hour > 23) return StampError::hour_range;
    if (t.minute < 0 || t.minute > 59) return StampError::minute_range;
    if (t.second < 0 || t.second > 59) return StampError::second_range;
    const std::int64_t seconds = days_from_civil(t.year, t.month, t.day) * kSecondsPerDay +
                                 t.hour * 3'600 + t.minute * 60 + t.second;
    // Checked before the multiplication, so the product below fits in int64.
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
            // The year is written without padding, the other fields with at least two digits.
            return "Out of bounds nanosecond timestamp: " + std::to_string(t.year) + "-" +
                   two_digits(t.month) + "-" + two_digits(t.day) + " " + two_digits(t.hour) + ":" +
                   two_digits(t.minute) + ":" + two_digits(t.second);
    }
    return "";
}

// Shifts by calendar months and keeps the time of day down to the nanosecond. parts is filled even
// when the result is out of bounds, so the caller can name the date in a message; result is then
// left untouched.
StampError add_months(std::int64_t stamp, std::int64_t months, std::int64_t& result,
                      CivilTime& parts) {
    const std::int64_t days = floor_div(stamp, kNanosPerDay);
    const std::int64_t time_of_day = stamp - days * kNanosPerDay;
    const auto [year, month, day] = civil_from_days(days);

    // Beyond this the target year is far outside any time stamp anyway.
    constexpr std::int64_t kLimit = 12 * 1'000'000;
    if (months > kLimit || months < -kLimit) {
        // The year here is a placeholder with the right sign, not the computed one, and the time
        // is set to zero.
        parts = CivilTime{months > 0 ? 999'999 : -999'999, month, day, 0, 0, 0};
        return StampError::out_of_bounds;
    }
    // Counts months from year 0, so the carry over years is one floor division: 2023-11 plus 3
    // gives 24289, which splits into year 2024 and month 2.
    const std::int64_t index = year * 12 + (month - 1) + months;
    parts.year = floor_div(index, 12);
    parts.month = index - parts.year * 12 + 1;
    const std::int64_t last = days_in_month(parts.year, parts.month);
    // A day the target month lacks becomes its last day: January 31 plus one month is February 28
    // or 29.
    parts.day = day < last ? day : last;
    const std::int64_t seconds_of_day = time_of_day / kNanosPerSecond;
    parts.hour = seconds_of_day / 3'600;
    parts.minute = seconds_of_day / 60 % 60;
    parts.second = seconds_of_day % 60;

    const std::int64_t new_days = days_from_civil(parts.year, parts.month, parts.day);
    // Within the month limit the target can still lie about a million years away, whose
    // nanoseconds exceed int64, so the range test needs the wider type.
    const __int128 value = static_cast<__int128>(new_days) * kNanosPerDay + time_of_day;
    // A result equal to kNaT is refused too, as it would read as a missing time.
    if (value <= static_cast<__int128>(kNaT) ||
        value > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()))
        return StampError::out_of_bounds;
    result = static_cast<std::int64_t>(value);
    return StampError::none;
}

// Writes exactly 19 characters, as in "1970-01-01 00:00:00", with no terminating null; fractions
// of a second are dropped.
void format_date_time(std::int64_t stamp, char (&text)[19]) {
    const CivilTime t = civil_time_from_ns(stamp);
    write_digits(text, t.year, 4);
    text[4] = '-';
    write_digits(text + 5, t.month, 2);
    text[7] = '-';
    write_digits(text + 8, t.day, 2);
    text[10] = ' ';
    write_digits(text + 11, t.hour, 2);
    text[13] = ':';
    write_digits(text + 14, t.minute, 2);
    text[16] = ':';
    write_digits(text + 17, t.second, 2);
}

std::string format_date_time(std::int64_t stamp) {
    char text[19];
    format_date_time(stamp, text);
    // The length is passed explicitly because the buffer has no terminator.
    return std::string(text, sizeof text);
}

// An end at exactly midnight stands for that whole day and moves to its last nanosecond; an end
// with a time of day stays as it is.
DateWindow date_window(std::int64_t start, std::int64_t end) {
    const std::int64_t time_of_day = floor_mod(end, kNanosPerDay);
    std::int64_t last = end;
    if (time_of_day == 0) {
        constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
        // Compares before adding, so an end near the top of the range becomes the latest stamp
        // instead of overflowing.
        last = end > kLatest - (kNanosPerDay - 1) ? kLatest : end + (kNanosPerDay - 1);
    }
    return {start, last};
}

// Both bounds are inclusive. keep needs room for n flags and must not overlap times; the return
// value is the number of flags set.
PLIXA_VECTOR_CLONES
std::size_t select_in_window(const std::int64_t* __restrict times, std::size_t n,
                             const DateWindow& window, bool* __restrict keep) {
    const std::int64_t first = window.first, last = window.last;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = times[i];
        // The single & evaluates all three tests without branching, which suits vectorization.
        // kNaT is excluded by name, since a window starting at the lowest int64 would otherwise
        // admit it.
        const unsigned inside = (t != kNaT) & (t >= first) & (t <= last);
        keep[i] = inside;
        kept += inside;
    }
    return kept;
}

// Missing times are ignored, and the first present one is the reference. Without any present time
// the answer is false; with just one it is true.
PLIXA_VECTOR_CLONES
bool all_times_identical(const std::int64_t* times, std::size_t n) {
    std::size_t i = 0;
    while (i < n && times[i] == kNaT) ++i;
    if (i == n) return false;
    const std::int64_t first = times[i];
    // Blocks without a branch per element; a difference ends the search at
    // the end of its block, which for real data is the first block.
    constexpr std::size_t kBlock = 256;
    for (std::size_t start = i + 1; start < n; start += kBlock) {
        const std::size_t count = n - start < kBlock ? n - start : kBlock;
        const std::int64_t* block = times + start;
        unsigned differs = 0;
        for (std::size_t j = 0; j < count; ++j) differs |= (block[j] != kNaT) & (block[j] != first);
        if (differs) return false;
    }
    return true;
}

// Times equal to missing are passed over, so an empty or wholly missing array gives true.
bool all_at_midnight(const std::int64_t* times, std::size_t n, std::int64_t missing) {
    for (std::size_t i = 0; i < n; ++i)
        if (times[i] != missing && floor_mod(times[i], kNanosPerDay) != 0) return false;
    return true;
}

// Averages the steps between direct neighbours that are both present; a gap isn't bridged. For 0
// s, 60 s, kNaT, 180 s, 240 s the two steps of 60 count and the mean is 60. With no such pair the
// result is NaN.
double mean_step_seconds(const std::int64_t* times, std::size_t n) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (times[i] == kNaT || times[i - 1] == kNaT) continue;
        sum += static_cast<double>(times[i] - times[i - 1]) / 1e9;
        ++count;
    }
    return count == 0 ? std::nan("") : sum / static_cast<double>(count);
}

}  // namespace plixa
