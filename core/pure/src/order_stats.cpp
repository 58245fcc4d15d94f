#include "plixa/pure/order_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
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
    if (!(percent >= 0.0 && percent <= 100.0))
        throw std::invalid_argument("Percentiles must be in the range [0, 100]");
    if (n == 0) return kNaN;
    // As numpy: q = percent / 100, virtual index (n - 1) * q; its floor and
    // the next position are the neighbours, and an index at or beyond the
    // last position takes the largest value at both (the interpolation
    // weight then counts from position -1).
    double quantile = percent / 100.0;
    double last = static_cast<double>(n - 1);
    double virtual_index = last * quantile;
    double lower, upper, gamma;
    if (virtual_index >= last) {
        lower = upper = *std::max_element(values, values + n);
        gamma = virtual_index + 1.0;
    } else {
        double floor_index = std::floor(virtual_index);
        std::size_t previous = static_cast<std::size_t>(floor_index);
        lower = kth_smallest(values, n, previous);
        // After nth_element the next order statistic is the smallest value
        // of the upper part.
        upper = *std::min_element(values + previous + 1, values + n);
        gamma = virtual_index - floor_index;
    }
    return lerp(lower, upper, gamma);
}

double percentile_linear_window(double* window, std::size_t m, std::size_t first_rank,
                                std::size_t n, double percent) {
    if (!(percent >= 0.0 && percent <= 100.0))
        throw std::invalid_argument("Percentiles must be in the range [0, 100]");
    if (n == 0) return kNaN;
    // The same virtual index and neighbours as percentile_linear.
    double quantile = percent / 100.0;
    double last = static_cast<double>(n - 1);
    double virtual_index = last * quantile;
    std::size_t lower_rank, upper_rank;
    double gamma;
    if (virtual_index >= last) {
        lower_rank = upper_rank = n - 1;
        gamma = virtual_index + 1.0;
    } else {
        double floor_index = std::floor(virtual_index);
        lower_rank = static_cast<std::size_t>(floor_index);
        upper_rank = lower_rank + 1;
        gamma = virtual_index - floor_index;
    }
    if (lower_rank < first_rank || upper_rank >= first_rank + m)
        throw std::out_of_range("percentile ranks outside the window of values");
    double lower = kth_smallest(window, m, lower_rank - first_rank);
    double upper = upper_rank == lower_rank
                       ? lower
                       : *std::min_element(window + (lower_rank - first_rank) + 1, window + m);
    return lerp(lower, upper, gamma);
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
