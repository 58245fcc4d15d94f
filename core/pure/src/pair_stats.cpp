#include "plixa/pure/pair_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plixa/pure/sums.hpp"

namespace plixa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sums of squared deviations and of their products below this are taken for
// underflow (values around 1e-150 or smaller) and recomputed scaled.
constexpr double kTinySum = 1e-280;

bool is_constant(const double* values, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i)
        if (!(values[i] == values[0])) return false;
    return true;
}

double clipped(double r) {
    // As scipy: an |r| above 1 is a rounding artefact; NaN stays NaN.
    if (r > 1.0) return 1.0;
    if (r < -1.0) return -1.0;
    return r;
}

// The correlation from the deviations scaled by the largest of each series,
// so that neither huge nor tiny values overflow or underflow (as scipy's
// norm does).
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
        const double dx = (x[i] - x_mean) / x_scale;
        const double dy = (y[i] - y_mean) / y_scale;
        xx.add(dx * dx);
        yy.add(dy * dy);
        xy.add(dx * dy);
    }
    return xy.value() / (std::sqrt(xx.value()) * std::sqrt(yy.value()));
}

double correlation(const double* x, const double* y, std::size_t n, double x_mean, double y_mean,
                   double xx, double yy, double xy) {
    const bool usable = std::isfinite(xx) && std::isfinite(yy) && std::isfinite(xy) &&
                        xx > kTinySum && yy > kTinySum;
    if (usable) return clipped(xy / (std::sqrt(xx) * std::sqrt(yy)));
    if (!(std::isfinite(x_mean) && std::isfinite(y_mean))) return kNaN;
    return clipped(scaled_correlation(x, y, n, x_mean, y_mean));
}

}  // namespace

PairStatistics pair_statistics(const double* x, const double* y, std::size_t n,
                               const PairRules& rules) {
    PairStatistics stats;
    stats.n = n;
    stats.r = stats.slope = stats.intercept = stats.rmse = stats.bias = stats.std_difference =
        stats.mean_x = stats.mean_y = kNaN;
    if (n == 0 || n < rules.min_pairs) return stats;

    // First pass: the sums of the means and of the squared differences.
    CompensatedSum sum_x, sum_y, sum_difference, sum_squared_difference;
    for (std::size_t i = 0; i < n; ++i) {
        const double difference = y[i] - x[i];
        sum_x.add(x[i]);
        sum_y.add(y[i]);
        sum_difference.add(difference);
        sum_squared_difference.add(difference * difference);
    }
    const double count = static_cast<double>(n);
    stats.mean_x = sum_x.value() / count;
    stats.mean_y = sum_y.value() / count;
    stats.bias = sum_difference.value() / count;
    stats.rmse = std::sqrt(sum_squared_difference.value() / count);

    // Second pass: the deviations from the means.
    CompensatedSum spread, xx, yy, xy;
    for (std::size_t i = 0; i < n; ++i) {
        const double deviation = (y[i] - x[i]) - stats.bias;
        const double dx = x[i] - stats.mean_x;
        const double dy = y[i] - stats.mean_y;
        spread.add(deviation * deviation);
        xx.add(dx * dx);
        yy.add(dy * dy);
        xy.add(dx * dy);
    }
    stats.std_difference = std::sqrt(spread.value() / count);

    const bool constant_x = is_constant(x, n);
    if (n >= rules.min_pairs_for_r && !constant_x && !is_constant(y, n))
        stats.r =
            correlation(x, y, n, stats.mean_x, stats.mean_y, xx.value(), yy.value(), xy.value());
    // NaN sums fail the comparison and leave the line NaN.
    if (!constant_x && xx.value() > 0.0) {
        stats.slope = xy.value() / xx.value();
        stats.intercept = stats.mean_y - stats.slope * stats.mean_x;
    }
    return stats;
}

std::size_t keep_valid_pairs(const double* x, const double* y, std::size_t n, double* x_out,
                             double* y_out) {
    return keep_pairs_where(x, y, n, x_out, y_out,
                            [](double a, double b) { return !std::isnan(a) & !std::isnan(b); });
}

}  // namespace plixa
