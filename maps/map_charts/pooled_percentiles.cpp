/*
 * Computes percentiles over several buffers, choosing between two ways by the number of values
 * that count. Small pools are gathered into one vector. Large ones are sampled at a regular
 * stride, the sorted sample gives each percentile a bracket, and one pass collects the values
 * inside it. When the sample is too small or a bracket misses the wanted rank, the code falls back
 * on gathering everything, so the sample affects cost and not the result.
 */
#include "pooled_percentiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "plixa/pure/order_stats.hpp"

namespace plixa::map_charts {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Below this many values the values are simply gathered and ordered.
constexpr std::size_t kGatherBelow = std::size_t{1} << 17;
// The sample grows with the values (its sort must stay cheap against one
// pass over them), between these sizes.
constexpr std::size_t kSampleMin = std::size_t{1} << 12;
// With one sample per 64 values, the lower size holds up to 262,144 values and the upper one from
// 4,194,304 on.
constexpr std::size_t kSampleMax = std::size_t{1} << 16;

// NaN is refused in both modes, since it has no place in an ordering and would upset the sort and
// the bracket tests. Infinities count unless finite_only is set.
inline bool counts(double value, bool finite_only) {
    return finite_only ? std::isfinite(value) : !std::isnan(value);
}

template <class T, class F>
void for_each_value(const ValueBuffer& buffer, F&& body) {
    const T* data = static_cast<const T*>(buffer.data);
    for (std::size_t i = 0; i < buffer.size; ++i) body(static_cast<double>(data[i]));
}

// The element type is chosen once per buffer, outside the loop over its values. Floats are widened
// to double, which is exact.
template <class F>
void visit(const ValueBuffer& buffer, F&& body) {
    if (buffer.is_float)
        for_each_value<float>(buffer, body);
    else
        for_each_value<double>(buffer, body);
}

std::vector<double> gather_all(const PooledValues& values) {
    std::vector<double> out;
    out.reserve(pooled_count(values));
    for (const ValueBuffer& buffer : values.buffers)
        visit(buffer, [&](double v) {
            if (counts(v, values.finite_only)) out.push_back(v);
        });
    return out;
}

std::vector<double> sample_of(const PooledValues& values) {
    std::size_t total = 0;
    for (const ValueBuffer& buffer : values.buffers) total += buffer.size;
    const std::size_t size = std::clamp<std::size_t>(total / 64, kSampleMin, kSampleMax);
    // For 200,000 values, 200,000 / 64 = 3,125 is raised to 4,096 and the stride becomes 48.
    const std::size_t stride = std::max<std::size_t>(1, total / size);
    std::vector<double> sample;
    sample.reserve(size + values.buffers.size());
    std::size_t base = 0, next = 0;  // global positions: buffer start, next pick
    for (const ValueBuffer& buffer : values.buffers) {
        // The stride runs on across buffer borders as if the buffers were joined. With stride 48
        // and a first buffer of 100 values the picks are 0, 48 and 96; the next one, 144, is index
        // 44 of the second buffer. The loop ends with i at or past the buffer's size, so next
        // never falls behind base.
        std::size_t i = next - base;
        for (; i < buffer.size; i += stride) {
            const double v = buffer.is_float ? static_cast<const float*>(buffer.data)[i]
                                             : static_cast<const double*>(buffer.data)[i];
            // Skipped values are not replaced by neighbours, so a pool with many gaps gives a
            // smaller sample; pooled_percentiles checks for that.
            if (counts(v, values.finite_only)) sample.push_back(v);
        }
        next = base + i;
        base += buffer.size;
    }
    std::sort(sample.begin(), sample.end());
    return sample;
}

// Both ends belong to the window. The value at position i of the ordered window has rank below + i
// among all values that count, which is how a rank in the pool is found without ordering the pool.
struct Bracket {
    double low, high;
    std::size_t below = 0;
    std::vector<double> window;
};

// The brackets of the sample around each wanted percentile, filled in one
// pass over the values: how many lie below each, and those inside it.
std::vector<Bracket> fill_brackets(const PooledValues& values, const std::vector<double>& sample,
                                   std::size_t n, const std::vector<double>& percents) {
    const double s = static_cast<double>(sample.size());
    std::vector<Bracket> brackets;
    for (double percent : percents) {
        const double q = percent / 100.0;
        const double position = q * (s - 1.0);
        // Eight standard deviations of a rank in a random sample, plus 16 so that the margin does
        // not vanish at 0 and 100 percent. For s = 10,000 and 1 percent the position is 99.99 and
        // the margin about 95.6, so the bracket runs from sample[4] to sample[196].
        const double margin = 8.0 * std::sqrt(s * q * (1.0 - q)) + 16.0;
        const double low_at = std::floor(position - margin);
        const double high_at = std::ceil(position + margin);
        Bracket bracket;
        // A bracket that reaches past the sample's end is left open, because the pool may hold
        // values beyond the sample's extremes; this also keeps the index in range.
        bracket.low = low_at <= 0.0 ? -kInf : sample[static_cast<std::size_t>(low_at)];
        bracket.high = high_at >= s - 1.0 ? kInf : sample[static_cast<std::size_t>(high_at)];
        // Room for twice the expected share of 2 * margin / s. Many equal values at a bracket's
        // edge all enter the window, which then grows beyond this.
        bracket.window.reserve(static_cast<std::size_t>(4.0 * margin / s * static_cast<double>(n)) +
                               64);
        brackets.push_back(std::move(bracket));
    }
    const bool finite_only = values.finite_only;
    for (const ValueBuffer& buffer : values.buffers)
        visit(buffer, [&](double v) {
            if (!counts(v, finite_only)) return;
            // Brackets may overlap, so a value is tested against each of them. One above high
            // needs no count, as n is known.
            for (Bracket& bracket : brackets) {
                if (v < bracket.low)
                    ++bracket.below;
                else if (v <= bracket.high)
                    bracket.window.push_back(v);
            }
        });
    return brackets;
}

}  // namespace

std::size_t pooled_count(const PooledValues& values) {
    std::size_t n = 0;
    for (const ValueBuffer& buffer : values.buffers)
        visit(buffer, [&](double v) { n += counts(v, values.finite_only); });
    return n;
}

std::vector<double> pooled_percentiles(const PooledValues& values,
                                       const std::vector<double>& percents) {
    // Written as a negated range test so that a NaN percentile is refused too.
    for (double percent : percents)
        if (!(percent >= 0.0 && percent <= 100.0))
            throw std::invalid_argument("Percentiles must be in the range [0, 100]");
    const std::size_t n = pooled_count(values);
    std::vector<double> results;
    if (n == 0) return std::vector<double>(percents.size(), kNaN);
    if (n < kGatherBelow) {
        std::vector<double> all = gather_all(values);
        for (double percent : percents)
            results.push_back(percentile_linear(all.data(), all.size(), percent));
        return results;
    }
    const std::vector<double> sample = sample_of(values);
    std::vector<double> all;  // gathered only if a bracket misses
    std::vector<Bracket> brackets;
    // Under 1,024 sampled values the brackets would be too wide to pay off.
    if (sample.size() < kSampleMin / 4)
        all = gather_all(values);
    else
        brackets = fill_brackets(values, sample, n, percents);
    for (std::size_t k = 0; k < percents.size(); ++k) {
        try {
            // Once everything is gathered, the remaining percentiles take the same way through the
            // handler. It also keeps brackets[k] from being read when no brackets were filled.
            if (!all.empty()) throw std::out_of_range("gathered");
            Bracket& bracket = brackets[k];
            results.push_back(percentile_linear_window(bracket.window.data(), bracket.window.size(),
                                                       bracket.below, n, percents[k]));
        } catch (const std::out_of_range&) {
            // Reached with all still empty when the window did not hold the wanted rank. The
            // failed call threw before push_back ran, so results still has one entry per
            // percentile, in the order asked.
            if (all.empty()) all = gather_all(values);
            results.push_back(percentile_linear(all.data(), all.size(), percents[k]));
        }
    }
    return results;
}

}  // namespace plixa::map_charts
