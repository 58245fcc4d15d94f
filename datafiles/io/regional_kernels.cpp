/*
 * Averages values per group and finds where a set of longitudes begins and ends on the circle. The
 * two functions share no state, take plain arrays and touch no Python object, so a caller may run
 * them with the GIL released.
 */
#include "regional_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace plixa::datafiles {

std::vector<double> group_means(const std::int64_t* codes, const double* values, std::size_t rows,
                                std::size_t group_count) {
    std::vector<double> sums(group_count, 0.0), compensation(group_count, 0.0);
    std::vector<std::int64_t> counts(group_count, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        std::int64_t group = codes[i];
        double value = values[i];
        if (group < 0 || std::isnan(value)) continue;
        ++counts[group];
        double y = value - compensation[group];
        double t = sums[group] + y;
        // While the sum is finite, this is the rounding error of the addition, taken off the
        // group's next value. After an infinite sum it would be infinite or NaN too, and the next
        // addition would turn the sum into NaN, so it is set to 0.
        compensation[group] = std::isfinite(t) ? (t - sums[group]) - y : 0.0;
        sums[group] = t;
    }
    std::vector<double> means(group_count);
    for (std::size_t g = 0; g < group_count; ++g)
        means[g] = counts[g] == 0 ? std::nan("") : sums[g] / static_cast<double>(counts[g]);
    return means;
}

LongitudeExtent longitude_extent(const std::vector<double>& longitudes) {
    std::vector<std::size_t> order(longitudes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return longitudes[a] < longitudes[b];
    });
    // The first of equal values, at either end.
    std::size_t last = order.size() - 1;
    while (last > 0 && longitudes[order[last - 1]] == longitudes[order[last]]) --last;
    LongitudeExtent plain{order.front(), order[last]};
    double span = longitudes[plain.max] - longitudes[plain.min];
    if (span >= 360.0) return plain;
    // The gap that closes the circle, from the largest longitude round to the
    // smallest; a strictly wider inner gap means the stations straddle 0.
    double widest = 360.0 - span;
    std::size_t after_gap = 0;
    // For 350, 10, 355 the order is 10, 350, 355, the span 345 and the closing gap 15; the inner
    // gap of 340 wins, so min points at 350 and max at 10.
    for (std::size_t i = 1; i < order.size(); ++i) {
        double gap = longitudes[order[i]] - longitudes[order[i - 1]];
        if (gap > widest) {
            widest = gap;
            after_gap = i;
        }
    }
    if (after_gap == 0) return plain;
    std::size_t before_gap = after_gap - 1;
    while (before_gap > 0 && longitudes[order[before_gap - 1]] == longitudes[order[before_gap]])
        --before_gap;
    return {order[after_gap], order[before_gap]};
}

}  // namespace plixa::datafiles
