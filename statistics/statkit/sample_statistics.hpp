// The numbers of a statistics table: paired statistics of one experiment
// against the observations, descriptive statistics of the observations, and
// the step-by-step correlations. Pure C++ over buffers (no Python), so the
// callers run them with the GIL released.
//
// Every mean and every sum of deviations is a compensated sum, and spreads
// are two-pass (mean first, then deviations), so the results agree with
// numpy's to about 1e-15 relative also for values far from zero (pressures in
// Pa, temperatures in K). The paired statistics are the shared pair kernel's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "plixa/pure/order_stats.hpp"

namespace plixa::statkit {

// The rows of a sample that count: `time_present` (null: every row has a
// time) and a value that is not NaN.
struct SampleRows {
    const unsigned char* time_present;
    std::size_t rows;
};

// Paired statistics of one experiment over its complete rows (time,
// observation and model value present): r, rmse, mb (mean(model - obs)),
// bias (mean(obs - model)) and std_dev (the population standard deviation
// of obs - model) from the pair kernel (plixa/pure/pair_stats.hpp) with
// obs as x, then mean / min / max / median of the model values
// (np.median). With 2 or fewer complete rows only `count` is set and every
// statistic is NaN.
struct ExperimentStatistics {
    std::size_t count = 0;
    double r, r2, rmse, mb, bias, std_dev, mean, min, max, median;
};

// Descriptive statistics of the observations at the rows with a time and an
// observation value: population standard deviation, mean, min, max, median.
// No such row: count 0 and NaN.
struct ObservationStatistics {
    std::size_t count = 0;
    double std_dev, mean, min, max, median;
};

// `scratch` is reused between calls to avoid allocations.
struct Scratch {
    std::vector<double> first, second;
};

ExperimentStatistics experiment_statistics(const SampleRows& sample, const double* obs,
                                           const double* model, Scratch& scratch);

ObservationStatistics observation_statistics(const SampleRows& sample, const double* obs,
                                             Scratch& scratch);

// The number of complete rows alone (for the debug line of an experiment).
std::size_t complete_rows(const SampleRows& sample, const double* obs, const double* model);

// The step-by-step correlation of the paired values (the pairs with a NaN
// already removed; fewer than 3 pairs give NaN): means, the sum of products
// of deviations over the product of the square roots of the sums of squared
// deviations; a zero denominator gives NaN.
struct StepwiseCorrelation {
    double r;  // NaN when undefined
    double obs_mean, mod_mean, numerator, denominator;
    double flipped;  // sum((o - obs_mean) * (-m - mod_mean)) / denominator
    bool defined;    // false: fewer than 3 pairs or a zero denominator
};
StepwiseCorrelation stepwise_correlation(const double* obs, const double* mod, std::size_t n);

}  // namespace plixa::statkit
