// Statistics of paired values: the correlation, the least-squares line and
// the errors of values y against reference values x (pair i is x[i], y[i]:
// observations and a model, or a reference experiment and another). One
// kernel for the statistics tables, the map statistics and the scatter
// plots, so a rule mended here reaches all three. Pure C++ (no Python).
//
// Two passes of compensated sums in pair order (the means first, then the
// deviations from them), so values far from zero (pressures in Pa,
// temperatures in K) keep their precision: the results agree with numpy's
// and scipy's to about 1e-15 relative. Nothing is skipped: a NaN among the
// pairs makes every statistic NaN (callers pick their pairs first).
#pragma once
#include <cstddef>

namespace plixa {

// The edge rules of a caller.
struct PairRules {
    // Fewer pairs leave every statistic NaN; only `n` is counted (the
    // statistics tables score an experiment from 3 complete rows on).
    std::size_t min_pairs = 1;
    // Fewer pairs leave r NaN (scipy's pearsonr and numpy's corrcoef need
    // two; the map statistics give a single station no correlation).
    std::size_t min_pairs_for_r = 2;
};

struct PairStatistics {
    std::size_t n = 0;
    // Pearson's correlation coefficient as scipy's pearsonr gives it: NaN
    // for a constant x or y, clipped to [-1, 1]; huge and tiny values
    // neither overflow nor underflow.
    double r;
    // The least-squares line y = slope * x + intercept (scipy's
    // linregress); NaN for a constant x, which has no line.
    double slope;
    double intercept;
    double rmse;            // sqrt(mean((y - x)^2))
    double bias;            // mean(y - x)
    double std_difference;  // population standard deviation of y - x
    double mean_x;
    double mean_y;
};

PairStatistics pair_statistics(const double* x, const double* y, std::size_t n,
                               const PairRules& rules = PairRules());

// Keeps the pairs (x[i], y[i]) for which keep(x[i], y[i]) holds, in their
// order, writing them to x_out / y_out (room for n values each; they may be
// x and y themselves); returns how many were kept.
template <class Keep>
std::size_t keep_pairs_where(const double* x, const double* y, std::size_t n, double* x_out,
                             double* y_out, Keep keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Written unconditionally, advanced only for a kept pair: no branch
        // per element.
        const double a = x[i], b = y[i];
        x_out[kept] = a;
        y_out[kept] = b;
        kept += keep(a, b) ? 1 : 0;
    }
    return kept;
}

// The pairs in which neither value is NaN.
std::size_t keep_valid_pairs(const double* x, const double* y, std::size_t n, double* x_out,
                             double* y_out);

}  // namespace plixa
