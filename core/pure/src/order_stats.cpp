#include "plixa/pure/order_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace plixa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The k-th smallest value (0-based) of values[0, n).
double kth_smallest(double* values, std::size_t n, std::size_t k) {
    std::nth_element(values, values + k, values + n);
    return values[k];
}

// numpy's _lerp: a + (b - a) * t, evaluated from the upper bound for
// t >= 0.5 so that t = 1 gives b exactly.
double lerp(double a, double b, double t) {
    double difference = b - a;
    if (t >= 0.5) return b - difference * (1.0 - t);
    return a + difference * t;
}

// The two order statistics numpy's "linear" percentile interpolates between
// (0-based ranks among the n values) and the weight of the upper one.
struct LinearRanks {
    std::size_t lower;
    std::size_t upper;
    double gamma;
};

// As numpy: q = percent / 100, virtual index (n - 1) * q; its floor and the
// next position are the neighbours, and an index at or beyond the last
// position takes the largest value at both (the interpolation weight then
// counts from position -1). None for no values; a percent outside
// [0, 100]: std::invalid_argument with numpy's message.
std::optional<LinearRanks> linear_ranks(std::size_t n, double percent) {
    if (!(percent >= 0.0 && percent <= 100.0))
        throw std::invalid_argument("Percentiles must be in the range [0, 100]");
    if (n == 0) return std::nullopt;
    double quantile = percent / 100.0;
    double last = static_cast<double>(n - 1);
    double virtual_index = last * quantile;
    if (virtual_index >= last) return LinearRanks{n - 1, n - 1, virtual_index + 1.0};
    double floor_index = std::floor(virtual_index);
    std::size_t lower = static_cast<std::size_t>(floor_index);
    return LinearRanks{lower, lower + 1, virtual_index - floor_index};
}

}  // namespace

double nan_max(const double* values, std::size_t n) {
    bool any = false;
    double largest = kNaN;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(values[i])) continue;
        if (!any || values[i] > largest) largest = values[i];
        any = true;
    }
    return largest;
}

std::size_t drop_nan(double* values, std::size_t n) {
    double* end = std::remove_if(values, values + n, [](double v) { return std::isnan(v); });
    return static_cast<std::size_t>(end - values);
}

double percentile_linear(double* values, std::size_t n, double percent) {
    const std::optional<LinearRanks> ranks = linear_ranks(n, percent);
    if (!ranks) return kNaN;
    double lower, upper;
    if (ranks->lower == ranks->upper) {
        lower = upper = *std::max_element(values, values + n);
    } else {
        lower = kth_smallest(values, n, ranks->lower);
        // After nth_element the next order statistic is the smallest value
        // of the upper part.
        upper = *std::min_element(values + ranks->upper, values + n);
    }
    return lerp(lower, upper, ranks->gamma);
}

double percentile_linear_window(double* window, std::size_t m, std::size_t first_rank,
                                std::size_t n, double percent) {
    const std::optional<LinearRanks> ranks = linear_ranks(n, percent);
    if (!ranks) return kNaN;
    if (ranks->lower < first_rank || ranks->upper >= first_rank + m)
        throw std::out_of_range("percentile ranks outside the window of values");
    double lower = kth_smallest(window, m, ranks->lower - first_rank);
    double upper = ranks->upper == ranks->lower
                       ? lower
                       : *std::min_element(window + (ranks->upper - first_rank), window + m);
    return lerp(lower, upper, ranks->gamma);
}

double nan_percentile_linear(double* values, std::size_t n, double percent) {
    return percentile_linear(values, drop_nan(values, n), percent);
}

double median(double* values, std::size_t n) {
    if (n == 0) return kNaN;
    std::size_t half = n / 2;
    double upper = kth_smallest(values, n, half);
    // numpy takes the mean of the middle slice: its sum starts from 0.0
    // (so -0.0 becomes 0.0), then divides by the count.
    if (n % 2 == 1) return 0.0 + upper;
    double lower = *std::max_element(values, values + half);
    return (0.0 + lower + upper) / 2.0;
}

double nan_median(double* values, std::size_t n) { return median(values, drop_nan(values, n)); }

}  // namespace plixa
