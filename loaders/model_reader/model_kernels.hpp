// The per-element work of model loading, over plain buffers: forecast step
// hours, valid times (base time + step), the base time of a time axis that
// may already hold valid times, and the cut of a time axis to the period.
// Pure C++ (no Python): callers run these with the GIL released. Times are
// int64 nanoseconds since 1970-01-01 (numpy's datetime64[ns]), kNaT missing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "plixa/pure/time.hpp"

namespace plixa::model_reader {

// Nanoseconds per hour as the divisor of step values.
constexpr double kHourInNanos = static_cast<double>(kNanosPerHour);

// ---------------------------------------------------------------- steps

enum class StepUnit { hours, days, seconds, minutes, nanoseconds };

// The unit a step's "units" attribute names, given lower-cased and
// stripped: the first of "hour", "day", "second", "minute" it contains
// ("hours since start" is hours); none when it names none of them.
std::optional<StepUnit> step_unit_from_text(std::string_view lower_units);

// Why a unit was guessed from the size of the values.
enum class StepGuess {
    small_values,   // largest below 100: hours
    medium_values,  // largest below 10000: seconds
    huge_values,    // largest above 1e9: nanoseconds
    undetermined,   // anything else (or no value): hours
};

struct GuessedStepUnit {
    StepUnit unit;
    StepGuess reason;
};

// The unit of steps that carry no unit, from their largest value (NaN
// values skipped).
GuessedStepUnit guess_step_unit(const double* values, std::size_t n);

// hours[i] = values[i] in hours.
void step_hours(const double* values, std::size_t n, StepUnit unit, double* hours);

// hours[i] = nanoseconds[i] / 3.6e12 (durations); kNaT gives NaN.
void duration_hours(const std::int64_t* nanoseconds, std::size_t n, double* hours);

// ---------------------------------------------------------------- valid times

// A duration of `hours` in nanoseconds, rounded to the nearest; none for NaN
// or a duration beyond the int64 range.
std::optional<std::int64_t> hours_to_nanos(double hours);

// out[b * n_steps + s] = base[b] + hours[s]: base times outer, steps inner,
// neither sorted nor made unique. A missing base time or step gives kNaT; a
// result beyond the datetime64[ns] range throws std::overflow_error.
void valid_times(const std::int64_t* base, std::size_t n_base, const double* hours,
                 std::size_t n_steps, std::int64_t* out);

// The instant that every times[i] - hours[i] gives, when they all give one
// (a time axis that already holds valid times); none otherwise, or when a
// value is missing, or for n == 0.
std::optional<std::int64_t> common_base_time(const std::int64_t* times, const double* hours,
                                             std::size_t n);

// Whether the hour of day of `time` is 0, 6, 12 or 18 (the synoptic hours
// forecasts start from).
bool at_synoptic_hour(std::int64_t time);

// ---------------------------------------------------------------- the period

// The last instant a period ending at `end` keeps: an end at midnight (hour,
// minute and second 0) keeps its whole day, up to 23:59:59; an end with a
// time of day keeps up to that instant.
std::int64_t period_last_instant(std::int64_t end);

// The window of the period start..end, for select_in_window (plixa/pure/time.hpp).
inline DateWindow period_window(std::int64_t start, std::int64_t end) {
    return {start, period_last_instant(end)};
}

// ---------------------------------------------------------------- longitudes

// The shift k > 0 such that the longitudes `lon`, negative ones moved up by
// 360, are in the order a stable sort gives them once rotated to start at
// position k: one descent, at k, and the last value below the first. None
// when they are in order already, hold a NaN, or sort in any other order.
std::optional<std::size_t> longitude_rotation(const double* lon, std::size_t n);

// Rolls `data`, C-ordered `outer` x `n` x `inner` items of `item_size`
// bytes, by -k along its middle axis (item k comes first), in place, on up
// to `threads` threads.
void rotate_middle_axis(char* data, std::size_t outer, std::size_t n, std::size_t inner,
                        std::size_t item_size, std::size_t k, unsigned threads);

}  // namespace plixa::model_reader
