#include "scatter_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "plixa/pure/sums.hpp"
#include "plixa/pure/vector_clones.hpp"

namespace plixa::scatter {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr int kLanes = 4;

// One compensated sum per lane; the lanes joined compensated too.
struct LaneSums {
    CompensatedSum lane[kLanes];

    void add(int i, double value) { lane[i].add(value); }
    double total() const {
        CompensatedSum sum;
        for (const CompensatedSum& part : lane) sum.add(part.value());
        return sum.value();
    }
};

template <class Keep>
inline std::size_t keep_pairs(const double* ref, const double* exp, std::size_t n, double* ref_out,
                              double* exp_out, Keep keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Written unconditionally, advanced only for a kept pair: no branch
        // per element.
        ref_out[kept] = ref[i];
        exp_out[kept] = exp[i];
        kept += keep(ref[i], exp[i]) ? 1 : 0;
    }
    return kept;
}

// The mean of up to the first 256 values: the shift that keeps the one-pass
// sums of squares of the statistics free of cancellation.
double leading_mean(const double* values, std::size_t n) {
    const std::size_t count = std::min<std::size_t>(n, 256);
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    return sum / static_cast<double>(count);
}

// The sums of the statistics: compensated across blocks of values, plain
// within a block (a short sum of 64 values per lane, in independent lanes,
// which vectorises).
struct PairSums {
    LaneSums dx, dy, dxx, dyy, dxy, diff, diff2;
    double ref_min[kLanes], ref_max[kLanes], exp_min[kLanes], exp_max[kLanes];

    PairSums() {
        std::fill(std::begin(ref_min), std::end(ref_min), kInf);
        std::fill(std::begin(exp_min), std::end(exp_min), kInf);
        std::fill(std::begin(ref_max), std::end(ref_max), -kInf);
        std::fill(std::begin(exp_max), std::end(exp_max), -kInf);
    }
};

constexpr std::size_t kBlock = 256;

PLIXA_VECTOR_CLONES
void accumulate(PairSums& sums, const double* __restrict ref, const double* __restrict exp,
                std::size_t n, double shift_x, double shift_y) {
    double lo_x[kLanes], hi_x[kLanes], lo_y[kLanes], hi_y[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
        lo_x[lane] = lo_y[lane] = kInf;
        hi_x[lane] = hi_y[lane] = -kInf;
    }
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t stop = std::min(n, start + kBlock);
        double a_[kLanes] = {}, b_[kLanes] = {}, aa[kLanes] = {}, bb[kLanes] = {}, ab[kLanes] = {},
               d_[kLanes] = {}, dd[kLanes] = {};
        auto take = [&](int lane, double x, double y) {
            const double a = x - shift_x, b = y - shift_y, d = y - x;
            a_[lane] += a;
            b_[lane] += b;
            aa[lane] += a * a;
            bb[lane] += b * b;
            ab[lane] += a * b;
            d_[lane] += d;
            dd[lane] += d * d;
            // NaN compares false and leaves the extremes as they are.
            lo_x[lane] = x < lo_x[lane] ? x : lo_x[lane];
            hi_x[lane] = x > hi_x[lane] ? x : hi_x[lane];
            lo_y[lane] = y < lo_y[lane] ? y : lo_y[lane];
            hi_y[lane] = y > hi_y[lane] ? y : hi_y[lane];
        };
        std::size_t i = start;
        for (; i + kLanes <= stop; i += kLanes)
            for (int lane = 0; lane < kLanes; ++lane) take(lane, ref[i + lane], exp[i + lane]);
        for (int lane = 0; i < stop; ++i, ++lane) take(lane, ref[i], exp[i]);
        for (int lane = 0; lane < kLanes; ++lane) {
            sums.dx.add(lane, a_[lane]);
            sums.dy.add(lane, b_[lane]);
            sums.dxx.add(lane, aa[lane]);
            sums.dyy.add(lane, bb[lane]);
            sums.dxy.add(lane, ab[lane]);
            sums.diff.add(lane, d_[lane]);
            sums.diff2.add(lane, dd[lane]);
        }
    }
    for (int lane = 0; lane < kLanes; ++lane) {
        sums.ref_min[lane] = lo_x[lane];
        sums.ref_max[lane] = hi_x[lane];
        sums.exp_min[lane] = lo_y[lane];
        sums.exp_max[lane] = hi_y[lane];
    }
}

void extremes(const double* lows, const double* highs, double& low, double& high) {
    low = *std::min_element(lows, lows + kLanes);
    high = *std::max_element(highs, highs + kLanes);
    if (low == kInf && high == -kInf) low = high = kNaN;  // no value that is not NaN
}

}  // namespace

std::size_t keep_valid_pairs(const double* ref, const double* exp, std::size_t n, double* ref_out,
                             double* exp_out) {
    return keep_pairs(ref, exp, n, ref_out, exp_out,
                      [](double a, double b) { return !std::isnan(a) & !std::isnan(b); });
}

std::size_t keep_positive_pairs(const double* ref, const double* exp, std::size_t n,
                                double* ref_out, double* exp_out) {
    return keep_pairs(ref, exp, n, ref_out, exp_out,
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

PairStatistics pair_statistics(const double* ref, const double* exp, std::size_t n) {
    PairStatistics stats;
    stats.n = n;
    stats.r = stats.slope = stats.intercept = stats.rmse = stats.bias = kNaN;
    stats.ref_min = stats.ref_max = stats.exp_min = stats.exp_max = kNaN;
    if (n == 0) return stats;

    const double shift_x = leading_mean(ref, n), shift_y = leading_mean(exp, n);
    PairSums sums;
    accumulate(sums, ref, exp, n, shift_x, shift_y);
    extremes(sums.ref_min, sums.ref_max, stats.ref_min, stats.ref_max);
    extremes(sums.exp_min, sums.exp_max, stats.exp_min, stats.exp_max);

    const double count = static_cast<double>(n);
    const double sum_x = sums.dx.total(), sum_y = sums.dy.total();
    const double mean_dx = sum_x / count, mean_dy = sum_y / count;
    // Co-moments about the means (sums of centred squares and products).
    const double sxx = sums.dxx.total() - sum_x * mean_dx;
    const double syy = sums.dyy.total() - sum_y * mean_dy;
    const double sxy = sums.dxy.total() - sum_x * mean_dy;

    // NaN sums fail every comparison: the statistics stay NaN.
    if (sxx > 0.0 && syy > 0.0)
        stats.r = std::clamp(sxy / std::sqrt(sxx) / std::sqrt(syy), -1.0, 1.0);
    const bool constant_reference = stats.ref_min == stats.ref_max;
    if (!constant_reference && sxx > 0.0) {
        stats.slope = sxy / sxx;
        stats.intercept = (shift_y + mean_dy) - stats.slope * (shift_x + mean_dx);
    }
    stats.bias = sums.diff.total() / count;
    stats.rmse = std::sqrt(sums.diff2.total() / count);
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

}  // namespace plixa::scatter
