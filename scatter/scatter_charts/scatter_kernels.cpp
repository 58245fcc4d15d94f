#include "scatter_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "plixa/pure/pair_stats.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::scatter_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The smallest and largest of the values that are not NaN (NaN, NaN when
// there are none).
std::pair<double, double> extremes_skipping_missing(const double* values, std::size_t n) {
    double low = kInf, high = -kInf;
    for (std::size_t i = 0; i < n; ++i) {
        // NaN compares false and leaves the extremes as they are.
        low = values[i] < low ? values[i] : low;
        high = values[i] > high ? values[i] : high;
    }
    if (low == kInf && high == -kInf) return {kNaN, kNaN};
    return {low, high};
}

}  // namespace

std::size_t keep_positive_pairs(const double* ref, const double* exp, std::size_t n,
                                double* ref_out, double* exp_out) {
    return keep_pairs_where(ref, exp, n, ref_out, exp_out,
                            [](double a, double b) { return (a > 0.0) & (b > 0.0); });
}

std::size_t count_missing(const double* values, std::size_t n) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < n; ++i) missing += std::isnan(values[i]) ? 1 : 0;
    return missing;
}

double mean_skipping_missing(const double* values, std::size_t n) {
    CompensatedSum sum;
    std::size_t valid = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(values[i])) continue;
        sum.add(values[i]);
        ++valid;
    }
    return valid == 0 ? kNaN : sum.value() / static_cast<double>(valid);
}

ScatterStatistics scatter_statistics(const double* ref, const double* exp, std::size_t n) {
    ScatterStatistics stats;
    static_cast<PairStatistics&>(stats) = pair_statistics(ref, exp, n);
    std::tie(stats.ref_min, stats.ref_max) = extremes_skipping_missing(ref, n);
    std::tie(stats.exp_min, stats.exp_max) = extremes_skipping_missing(exp, n);
    return stats;
}

HistogramAxis::HistogramAxis(double first, double last, int bins)
    : first_(first), last_(last), delta_(last - first), bins_(bins) {
    step_ = delta_ / static_cast<double>(bins);
    step_is_zero_ = step_ == 0.0;
}

double HistogramAxis::edge(int i) const {
    // numpy.linspace: i * step + first, the last edge exactly `last`
    // (with a step too small to be represented: i / bins * delta + first).
    if (i >= bins_) return last_;
    if (step_is_zero_) return static_cast<double>(i) / static_cast<double>(bins_) * delta_ + first_;
    return static_cast<double>(i) * step_ + first_;
}

int HistogramAxis::bin_of(double value) const {
    if (value >= last_) return bins_ - 1;  // the last bin is closed on the right
    int bin = 0;
    if (!step_is_zero_) {
        const double estimate = (value - first_) / step_;
        bin = estimate <= 0.0 ? 0 : estimate >= bins_ - 1 ? bins_ - 1 : static_cast<int>(estimate);
    }
    // The bin whose left edge is the last edge at or below the value, as
    // searchsorted(edges, value, side="right") - 1 finds it.
    while (bin + 1 < bins_ && edge(bin + 1) <= value) ++bin;
    while (bin > 0 && edge(bin) > value) --bin;
    return bin;
}

AutoRange auto_range(const double* values, std::size_t n) {
    AutoRange range{kNaN, kNaN, false};
    if (n == 0) return range;
    double low = values[0], high = values[0];
    bool missing = false;
    for (std::size_t i = 0; i < n; ++i) {
        missing |= std::isnan(values[i]);
        low = values[i] < low ? values[i] : low;
        high = values[i] > high ? values[i] : high;
    }
    if (missing) return range;  // numpy's min and max are NaN then
    range.min = low;
    range.max = high;
    range.finite = std::isfinite(low) && std::isfinite(high);
    if (range.finite && low == high) {
        range.min = low - 0.5;
        range.max = high + 0.5;
    }
    return range;
}

void density_order(const double* ref, const double* exp, std::size_t n, int bins, double* ref_out,
                   double* exp_out, double* density_out) {
    if (n == 0) return;
    const AutoRange ref_range = auto_range(ref, n), exp_range = auto_range(exp, n);
    const HistogramAxis ref_axis(ref_range.min, ref_range.max, bins);
    const HistogramAxis exp_axis(exp_range.min, exp_range.max, bins);

    std::vector<std::uint32_t> cell(n);
    std::vector<std::size_t> cell_count(static_cast<std::size_t>(bins) * bins, 0);
    for (std::size_t i = 0; i < n; ++i) {
        cell[i] =
            static_cast<std::uint32_t>(ref_axis.bin_of(ref[i]) * bins + exp_axis.bin_of(exp[i]));
        ++cell_count[cell[i]];
    }

    // Counting sort by density (a cell's count): where the pairs of each
    // density begin in the output, then every pair in input order.
    const std::size_t densest = *std::max_element(cell_count.begin(), cell_count.end());
    std::vector<std::size_t> start(densest + 2, 0);
    for (std::size_t count : cell_count)
        if (count > 0) start[count + 1] += count;
    for (std::size_t density = 1; density < start.size(); ++density)
        start[density] += start[density - 1];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t density = cell_count[cell[i]];
        const std::size_t position = start[density]++;
        ref_out[position] = ref[i];
        exp_out[position] = exp[i];
        density_out[position] = static_cast<double>(density);
    }
}

}  // namespace plixa::scatter_charts
