/*
 * Packs the rows that count to the front of the caller's scratch vectors and reduces that dense
 * prefix to the numbers of a table row, leaving the input buffers unchanged. The experiment and
 * observation functions share the Scratch, so each call overwrites what the last one left, and two
 * threads must not use the same one. stepwise_correlation filters nothing and takes its pairs as
 * they are.
 */
#include "sample_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plixa/pure/order_stats.hpp"
#include "plixa/pure/pair_stats.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::statkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tests the time only. The callers add their own NaN tests, because an experiment needs both
// values and the observations need just one.
inline bool row_counts(const SampleRows& sample, std::size_t i) {
    return sample.time_present == nullptr || sample.time_present[i] != 0;
}

// An experiment is scored from 3 complete rows on.
constexpr PairRules kExperimentRows{3, 2};

}  // namespace

// Applies the same row test as experiment_statistics, so both report the same count; change them
// together.
std::size_t complete_rows(const SampleRows& sample, const double* obs, const double* model) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sample.rows; ++i)
        count += row_counts(sample, i) && !std::isnan(obs[i]) && !std::isnan(model[i]);
    return count;
}

ExperimentStatistics experiment_statistics(const SampleRows& sample, const double* obs,
                                           const double* model, Scratch& scratch) {
    std::vector<double>& o = scratch.first;
    std::vector<double>& m = scratch.second;
    // Sized for the case that every row counts. Only the first n entries are valid afterwards: obs
    // {1, NaN, 3} with model {2, 5, NaN} leaves n = 1, o[0] = 1 and m[0] = 2.
    o.resize(sample.rows);
    m.resize(sample.rows);
    std::size_t n = 0;
    for (std::size_t i = 0; i < sample.rows; ++i) {
        if (!row_counts(sample, i) || std::isnan(obs[i]) || std::isnan(model[i])) continue;
        o[n] = obs[i];
        m[n] = model[i];
        ++n;
    }
    ExperimentStatistics stats;
    stats.count = n;
    // Must run before the median below, which reorders m and would break the pairing of o[i] with
    // m[i].
    const PairStatistics pairs = pair_statistics(o.data(), m.data(), n, kExperimentRows);
    stats.r = pairs.r;
    stats.r2 = std::isnan(pairs.r) ? kNaN : pairs.r * pairs.r;
    stats.rmse = pairs.rmse;
    stats.mb = pairs.bias;
    // mean(obs - model): the same differences negated, summed alike.
    stats.bias = -pairs.bias;
    stats.std_dev = pairs.std_difference;
    stats.mean = pairs.mean_y;
    // Leaves before m[0] is read, which does not exist when no row is complete.
    if (n < kExperimentRows.min_pairs) {
        stats.min = stats.max = stats.median = kNaN;
        return stats;
    }
    // NaN cannot occur here; comparisons as np.min / np.max (of equal
    // values the first).
    stats.min = stats.max = m[0];
    for (std::size_t i = 1; i < n; ++i) {
        if (m[i] < stats.min) stats.min = m[i];
        if (m[i] > stats.max) stats.max = m[i];
    }
    stats.median = median(m.data(), n);  // reorders the scratch copy
    return stats;
}

ObservationStatistics observation_statistics(const SampleRows& sample, const double* obs,
                                             Scratch& scratch) {
    std::vector<double>& o = scratch.first;
    o.resize(sample.rows);
    std::size_t n = 0;
    CompensatedSum sum;
    // The zeros are placeholders: the n == 0 tests replace them with the first value, so {5, 7}
    // gives a minimum of 5 and not 0.
    double low = 0.0, high = 0.0;
    for (std::size_t i = 0; i < sample.rows; ++i) {
        if (!row_counts(sample, i) || std::isnan(obs[i])) continue;
        double value = obs[i];
        if (n == 0 || value < low) low = value;
        if (n == 0 || value > high) high = value;
        o[n++] = value;
        sum.add(value);
    }
    ObservationStatistics stats;
    stats.count = n;
    if (n == 0) {
        stats.std_dev = stats.mean = stats.min = stats.max = stats.median = kNaN;
        return stats;
    }
    const double mean = sum.value() / static_cast<double>(n);
    CompensatedSum squares;
    for (std::size_t i = 0; i < n; ++i) {
        double deviation = o[i] - mean;
        squares.add(deviation * deviation);
    }
    // Divides by n, not n - 1: {1, 2, 3, 4} has mean 2.5 and squares summing to 5, so the result
    // is sqrt(1.25), about 1.118.
    stats.std_dev = std::sqrt(squares.value() / static_cast<double>(n));
    stats.mean = mean;
    stats.min = low;
    stats.max = high;
    stats.median = median(o.data(), n);
    return stats;
}

// For obs {1, 2, 3} and mod {2, 4, 6} the means are 2 and 4, numerator and denominator are both 4,
// and r is 1; flipped sums 6 + 0 - 10 = -4 and gives -1.
StepwiseCorrelation stepwise_correlation(const double* obs, const double* mod, std::size_t n) {
    StepwiseCorrelation result{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, false};
    if (n < 3) return result;
    CompensatedSum sum_obs, sum_mod;
    for (std::size_t i = 0; i < n; ++i) {
        sum_obs.add(obs[i]);
        sum_mod.add(mod[i]);
    }
    result.obs_mean = sum_obs.value() / static_cast<double>(n);
    result.mod_mean = sum_mod.value() / static_cast<double>(n);
    CompensatedSum numerator, obs_squares, mod_squares, flipped;
    for (std::size_t i = 0; i < n; ++i) {
        double dx = obs[i] - result.obs_mean;
        double dy = mod[i] - result.mod_mean;
        numerator.add(dx * dy);
        obs_squares.add(dx * dx);
        mod_squares.add(dy * dy);
        flipped.add(dx * (-mod[i] - result.mod_mean));
    }
    result.numerator = numerator.value();
    result.denominator = std::sqrt(obs_squares.value()) * std::sqrt(mod_squares.value());
    // A constant series ends here with the means, numerator and denominator filled in, while r and
    // flipped stay NaN and defined stays false.
    if (result.denominator == 0.0) return result;
    result.r = result.numerator / result.denominator;
    result.flipped = flipped.value() / result.denominator;
    result.defined = true;
    return result;
}

}  // namespace plixa::statkit
