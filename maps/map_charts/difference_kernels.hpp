// The numeric work of experiment-minus-reference fields, over contiguous
// buffers: the vertical sum and time mean of a field in one pass, and the
// plain, scaled and logarithmic differences with their summaries. Missing
// values (NaN) are skipped as xarray's sum and mean skip them. Pure C++ (no
// Python); callers release the GIL around them.
#pragma once
#include <cstddef>

namespace plixa::map_charts {

// The overall means (over the valid values) of a field before and after its
// time mean; NaN when there is no valid value.
struct ReductionMeans {
    double before;
    double after;
};

// `data` laid out as [steps][levels][cells]. With `sum_levels` every column
// of `levels` values is summed (NaN where all are missing: a column without
// any value is no zero burden); otherwise the levels are cells of their own
// (`levels` must be 1). The `steps` are then averaged, NaN where every step
// is missing: out[cells]. Accumulates in double. `before` is the mean of
// the values (or column sums) that were averaged, `after` that of `out`.
template <class T>
ReductionMeans sum_and_average(const T* data, std::size_t steps, std::size_t levels,
                               std::size_t cells, bool sum_levels, T* out);

// The column sums alone (no time averaging): out[steps][cells].
template <class T>
void sum_levels_only(const T* data, std::size_t steps, std::size_t levels, std::size_t cells,
                     T* out);

// Minimum, maximum and mean of the valid values of a difference.
struct DifferenceSummary {
    double min;
    double max;
    double mean;
    std::size_t count;
};

// out = (exp - ref) * factor (factor 1 for the plain difference).
template <class T>
DifferenceSummary scaled_difference(const T* exp, const T* ref, std::size_t n, double factor,
                                    T* out);

// out = log10(exp) - log10(ref) where both are greater than 0, NaN elsewhere;
// the means of log10(exp) over exp > 0 and of log10(ref) over ref > 0.
struct LogDifferenceSummary {
    double mean_log_exp;
    double mean_log_ref;
    DifferenceSummary difference;
};
template <class T>
LogDifferenceSummary log_difference(const T* exp, const T* ref, std::size_t n, T* out);

// The mean of the valid values.
template <class T>
double mean_of_valid(const T* values, std::size_t n);

}  // namespace plixa::map_charts
