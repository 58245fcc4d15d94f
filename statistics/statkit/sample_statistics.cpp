#include "sample_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plixa/pure/order_stats.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::statistics {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline bool row_counts(const SampleRows& sample, std::size_t i) {
    return sample.time_present == nullptr || sample.time_present[i] != 0;
}

// Sums of squared deviations and of their products below this are taken for
// underflow (values around 1e-150 or smaller) and recomputed scaled.
constexpr double kTinySum = 1e-280;

// The correlation from the deviations of two series from their means,
// scaled by the largest deviation so that neither huge nor tiny values
// overflow or underflow (as scipy's norm does).
double scaled_correlation(const double* x, const double* y, std::size_t n, double x_mean,
                          double y_mean) {
    double x_scale = 0.0, y_scale = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        x_scale = std::max(x_scale, std::fabs(x[i] - x_mean));
        y_scale = std::max(y_scale, std::fabs(y[i] - y_mean));
    }
    if (!(std::isfinite(x_scale) && std::isfinite(y_scale)) || x_scale == 0.0 || y_scale == 0.0)
        return kNaN;
    CompensatedSum xx, yy, xy;
    for (std::size_t i = 0; i < n; ++i) {
        double dx = (x[i] - x_mean) / x_scale;
        double dy = (y[i] - y_mean) / y_scale;
        xx.add(dx * dx);
        yy.add(dy * dy);
        xy.add(dx * dy);
    }
    return xy.value() / (std::sqrt(xx.value()) * std::sqrt(yy.value()));
}

double clipped(double r) {
    // As scipy: an |r| above 1 is a rounding artefact; NaN stays NaN.
    if (r > 1.0) return 1.0;
    if (r < -1.0) return -1.0;
    return r;
}

bool is_constant(const double* values, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i)
        if (!(values[i] == values[0])) return false;
    return true;
}

// The correlation of x and y from their means and sums of deviations.
double correlation(const double* x, const double* y, std::size_t n, double x_mean, double y_mean,
                   double xx, double yy, double xy) {
    bool usable = std::isfinite(xx) && std::isfinite(yy) && std::isfinite(xy) && xx > kTinySum &&
                  yy > kTinySum;
    if (usable) return clipped(xy / (std::sqrt(xx) * std::sqrt(yy)));
    if (!(std::isfinite(x_mean) && std::isfinite(y_mean))) return kNaN;
    return clipped(scaled_correlation(x, y, n, x_mean, y_mean));
}

}  // namespace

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
    if (n <= 2) {
        stats.r = stats.r2 = stats.rmse = stats.mb = stats.bias = stats.std_dev = stats.mean =
            stats.min = stats.max = stats.median = kNaN;
        return stats;
    }

    // First pass: sums for the means, the squared differences, the range.
    CompensatedSum sum_obs, sum_model, sum_difference, sum_squared_difference;
    double low = m[0], high = m[0];
    for (std::size_t i = 0; i < n; ++i) {
        double difference = m[i] - o[i];
        sum_obs.add(o[i]);
        sum_model.add(m[i]);
        sum_difference.add(difference);
        sum_squared_difference.add(difference * difference);
        // NaN cannot occur here; comparisons as np.min / np.max.
        if (m[i] < low) low = m[i];
        if (m[i] > high) high = m[i];
    }
    const double count = static_cast<double>(n);
    const double obs_mean = sum_obs.value() / count;
    const double model_mean = sum_model.value() / count;
    const double mean_difference = sum_difference.value() / count;

    // Second pass: deviations from the means.
    CompensatedSum spread, obs_squares, model_squares, products;
    for (std::size_t i = 0; i < n; ++i) {
        double deviation = (m[i] - o[i]) - mean_difference;
        double obs_deviation = o[i] - obs_mean;
        double model_deviation = m[i] - model_mean;
        spread.add(deviation * deviation);
        obs_squares.add(obs_deviation * obs_deviation);
        model_squares.add(model_deviation * model_deviation);
        products.add(obs_deviation * model_deviation);
    }

    if (is_constant(o.data(), n) || is_constant(m.data(), n)) {
        stats.r = kNaN;
    } else {
        stats.r = correlation(o.data(), m.data(), n, obs_mean, model_mean, obs_squares.value(),
                              model_squares.value(), products.value());
    }
    stats.r2 = std::isnan(stats.r) ? kNaN : stats.r * stats.r;
    stats.rmse = std::sqrt(sum_squared_difference.value() / count);
    stats.mb = mean_difference;
    // mean(obs - model): the same differences negated, summed alike.
    stats.bias = -mean_difference;
    stats.std_dev = std::sqrt(spread.value() / count);
    stats.mean = model_mean;
    stats.min = low;
    stats.max = high;
    stats.median = median(m.data(), n);  // reorders the scratch copy
    return stats;
}

ObservationStatistics observation_statistics(const SampleRows& sample, const double* obs,
                                             Scratch& scratch) {
    std::vector<double>& o = scratch.first;
    o.resize(sample.rows);
    std::size_t n = 0;
    CompensatedSum sum;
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
    stats.std_dev = std::sqrt(squares.value() / static_cast<double>(n));
    stats.mean = mean;
    stats.min = low;
    stats.max = high;
    stats.median = median(o.data(), n);
    return stats;
}

double pearson_r(const double* x, const double* y, std::size_t n) {
    if (n < 2 || is_constant(x, n) || is_constant(y, n)) return kNaN;
    CompensatedSum sum_x, sum_y;
    for (std::size_t i = 0; i < n; ++i) {
        sum_x.add(x[i]);
        sum_y.add(y[i]);
    }
    const double x_mean = sum_x.value() / static_cast<double>(n);
    const double y_mean = sum_y.value() / static_cast<double>(n);
    CompensatedSum xx, yy, xy;
    for (std::size_t i = 0; i < n; ++i) {
        double dx = x[i] - x_mean, dy = y[i] - y_mean;
        xx.add(dx * dx);
        yy.add(dy * dy);
        xy.add(dx * dy);
    }
    return correlation(x, y, n, x_mean, y_mean, xx.value(), yy.value(), xy.value());
}

std::size_t valid_pairs(const double* obs, const double* mod, std::size_t n, double* obs_out,
                        double* mod_out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(obs[i]) || std::isnan(mod[i])) continue;
        obs_out[kept] = obs[i];
        mod_out[kept] = mod[i];
        ++kept;
    }
    return kept;
}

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
    if (result.denominator == 0.0) return result;
    result.r = result.numerator / result.denominator;
    result.flipped = flipped.value() / result.denominator;
    result.defined = true;
    return result;
}

}  // namespace plixa::statistics
