/*
 * Turns forecast steps into hours, hours into nanosecond offsets and offsets into valid times,
 * works back from valid times to a base, and finds and applies the rotation that sorts longitudes.
 * A unit comes from step_unit_from_text or guess_step_unit and goes into step_hours; valid_times
 * and common_base_time both round through hours_to_nanos, so they agree to the nanosecond. Missing
 * values are NaN in doubles and kNaT in instants. The functions share no state and write into
 * buffers the caller has sized.
 */
#include "model_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "plixa/pure/order_stats.hpp"
#include "plixa/pure/parallel.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::model_reader {

// Plain substring search, so the caller lower-cases first; "hours since 2000-01-01" gives hours,
// while a bare "h" gives nothing.
std::optional<StepUnit> step_unit_from_text(std::string_view lower_units) {
    auto has = [&](std::string_view word) {
        return lower_units.find(word) != std::string_view::npos;
    };
    if (has("hour")) return StepUnit::hours;
    if (has("day")) return StepUnit::days;
    if (has("second")) return StepUnit::seconds;
    if (has("minute")) return StepUnit::minutes;
    return std::nullopt;
}

// Only the largest value decides, with strict bounds: 72 means hours, 100 and 3600 mean seconds,
// and 10000 up to and including 1e9 falls back to hours as undetermined, as does NaN.
GuessedStepUnit guess_step_unit(const double* values, std::size_t n) {
    const double largest = nan_max(values, n);
    if (std::isnan(largest)) return {StepUnit::hours, StepGuess::undetermined};
    if (largest < 100.0) return {StepUnit::hours, StepGuess::small_values};
    if (largest < 10000.0) return {StepUnit::seconds, StepGuess::medium_values};
    if (largest > 1e9) return {StepUnit::nanoseconds, StepGuess::huge_values};
    return {StepUnit::hours, StepGuess::undetermined};
}

void step_hours(const double* values, std::size_t n, StepUnit unit, double* hours) {
    switch (unit) {
        case StepUnit::hours:
            for (std::size_t i = 0; i < n; ++i) hours[i] = values[i];
            return;
        case StepUnit::days:
            for (std::size_t i = 0; i < n; ++i) hours[i] = values[i] * 24.0;
            return;
        case StepUnit::seconds:
            for (std::size_t i = 0; i < n; ++i) hours[i] = values[i] / 3600.0;
            return;
        case StepUnit::minutes:
            for (std::size_t i = 0; i < n; ++i) hours[i] = values[i] / 60.0;
            return;
        case StepUnit::nanoseconds:
            for (std::size_t i = 0; i < n; ++i) hours[i] = values[i] / kHourInNanos;
            return;
    }
}

void duration_hours(const std::int64_t* nanoseconds, std::size_t n, double* hours) {
    for (std::size_t i = 0; i < n; ++i)
        hours[i] = nanoseconds[i] == kNaT ? std::nan("")
                                          : static_cast<double>(nanoseconds[i]) / kHourInNanos;
}

std::optional<std::int64_t> hours_to_nanos(double hours) {
    const double nanos = std::nearbyint(hours * kHourInNanos);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // lower bound is excluded because -2^63 is kNaT.
    if (!(nanos > -kLimit && nanos < kLimit)) return std::nullopt;
    return static_cast<std::int64_t>(nanos);
}

// `out` holds one row of `n_steps` per base and must not overlap the inputs: bases 00:00 and 12:00
// with steps 0 and 6 give 00:00, 06:00, 12:00, 18:00.
void valid_times(const std::int64_t* base, std::size_t n_base, const double* hours,
                 std::size_t n_steps, std::int64_t* out) {
    std::vector<std::int64_t> offsets(n_steps, 0);
    bool missing_steps = false;
    std::int64_t lowest = 0, highest = 0;
    for (std::size_t s = 0; s < n_steps; ++s) {
        const std::optional<std::int64_t> offset = hours_to_nanos(hours[s]);
        if (!offset) {
            if (!std::isnan(hours[s]))
                throw std::overflow_error("forecast step of " + std::to_string(hours[s]) +
                                          " hours is beyond the datetime64[ns] range");
            missing_steps = true;
            continue;
        }
        offsets[s] = *offset;
        // A NaN step keeps offset 0 and never gets here. If the first step is NaN the bounds start
        // from 0, which is harmless, as `start` itself always fits.
        if (s == 0 || *offset < lowest) lowest = *offset;
        if (s == 0 || *offset > highest) highest = *offset;
    }
    const std::int64_t* steps = offsets.data();
    for (std::size_t b = 0; b < n_base; ++b) {
        std::int64_t* __restrict row = out + b * n_steps;
        const std::int64_t start = base[b];
        if (start == kNaT) {
            std::fill(row, row + n_steps, kNaT);
            continue;
        }
        // The sums lie between those of the extreme steps: when both fit (and
        // neither is NaT's value), every one does.
        std::int64_t low_sum, high_sum;
        if (__builtin_add_overflow(start, lowest, &low_sum) || low_sum == kNaT ||
            __builtin_add_overflow(start, highest, &high_sum))
            throw std::overflow_error("valid time beyond the datetime64[ns] range");
        for (std::size_t s = 0; s < n_steps; ++s) row[s] = start + steps[s];
        if (missing_steps)
            for (std::size_t s = 0; s < n_steps; ++s)
                if (std::isnan(hours[s])) row[s] = kNaT;
    }
}

// Bases must agree to the nanosecond; a missing time or step, an overflow or empty input gives no
// base.
std::optional<std::int64_t> common_base_time(const std::int64_t* times, const double* hours,
                                             std::size_t n) {
    std::optional<std::int64_t> common;
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<std::int64_t> offset = hours_to_nanos(hours[i]);
        std::int64_t base;
        if (times[i] == kNaT || !offset || __builtin_sub_overflow(times[i], *offset, &base))
            return std::nullopt;
        if (common && *common != base) return std::nullopt;
        common = base;
    }
    return common;
}

bool at_synoptic_hour(std::int64_t time) {
    // Floor division keeps instants before 1970 right: one hour before it is 23:00, not -1.
    // Minutes are ignored, so 06:40 counts as synoptic.
    const std::int64_t hour = floor_mod(floor_div(time, kNanosPerSecond), kSecondsPerDay) / 3600;
    return hour % 6 == 0;
}

// An end in the first second of a day means the whole day: 5 March 00:00 becomes 5 March 23:59:59.
// Other ends stay as they are, and an overflow is capped at the largest int64.
std::int64_t period_last_instant(std::int64_t end) {
    const bool at_midnight = floor_mod(floor_div(end, kNanosPerSecond), kSecondsPerDay) == 0;
    if (!at_midnight) return end;
    std::int64_t last;
    if (__builtin_add_overflow(end, (kSecondsPerDay - 1) * kNanosPerSecond, &last))
        return std::numeric_limits<std::int64_t>::max();
    return last;
}

// ---------------------------------------------------------------- longitudes

std::optional<std::size_t> longitude_rotation(const double* lon, std::size_t n) {
    auto shifted = [&](std::size_t i) { return lon[i] < 0 ? lon[i] + 360.0 : lon[i]; };
    std::optional<std::size_t> descent;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(lon[i])) return std::nullopt;
        if (i == 0 || shifted(i) >= shifted(i - 1)) continue;
        if (descent) return std::nullopt;
        descent = i;
    }
    // The end must also lie below the start, or joining them would not sort. -180, -90, 0, 90
    // shifts to 180, 270, 0, 90 and gives 2; with a closing 180 the ends are equal and nothing is
    // returned.
    if (!descent || !(shifted(n - 1) < shifted(0))) return std::nullopt;
    return descent;
}

void rotate_middle_axis(char* data, std::size_t outer, std::size_t n, std::size_t inner,
                        std::size_t item_size, std::size_t k, unsigned threads) {
    if (n == 0 || k % n == 0) return;
    k %= n;
    const std::size_t block = inner * item_size;  // one position of the axis
    const std::size_t row = n * block;
    auto rotate_rows = [&](std::size_t first, std::size_t last) {
        std::vector<char> head(k * block);
        for (std::size_t r = first; r < last; ++r) {
            char* begin = data + r * row;
            std::copy(begin, begin + k * block, head.begin());
            // The destination starts before the source, so a forward copy works on these
            // overlapping ranges; the first k blocks, overwritten here, were saved in `head`.
            std::copy(begin + k * block, begin + row, begin);
            std::copy(head.begin(), head.end(), begin + (n - k) * block);
        }
    };
    // One contiguous share of the rows per thread.
    const std::size_t shares = std::max<std::size_t>(1, std::min<std::size_t>(threads, outer));
    // Rounded up, then clamped with min: 5 rows in 4 shares give 0-2, 2-4, 4-5 and an empty one.
    // The shares are disjoint, so the threads need no lock.
    const std::size_t share = (outer + shares - 1) / shares;
    for_each_in_threads(shares, static_cast<unsigned>(shares), [&](std::size_t t) {
        rotate_rows(std::min(outer, t * share), std::min(outer, (t + 1) * share));
    });
}

}  // namespace plixa::model_reader
