// Order statistics of double values over a caller's scratch buffer, with the
// results numpy gives: np.percentile / np.nanpercentile (method "linear") and
// np.median / np.nanmedian, to the last bit.
//
// Every function but nan_max reorders the buffer it is given (nth_element),
// so callers copy their values into scratch space first; the buffer may be reused for
// further statistics of the same values. NaN-skipping variants first move the
// NaN values out of the counted range; infinities take part as numpy lets
// them (the percentile of [1, inf] at 100 is NaN, as numpy's interpolation
// gives it).
#pragma once
#include <cstddef>

namespace plixa {

// np.nanmax(values[0, n)) without reordering them: the largest value that is
// not NaN; NaN when there is none (n == 0 or every value NaN).
double nan_max(const double* values, std::size_t n);

// Moves the values that are not NaN to the front of values[0, n), keeping
// their order, and returns how many there are.
std::size_t drop_nan(double* values, std::size_t n);

// numpy's "linear" percentile of values[0, n), which hold no NaN; `percent`
// lies in [0, 100] (else std::invalid_argument with numpy's message
// "Percentiles must be in the range [0, 100]"). No values: NaN.
double percentile_linear(double* values, std::size_t n, double percent);

// np.nanpercentile(values[0, n), percent): NaN values skipped; all NaN: NaN.
double nan_percentile_linear(double* values, std::size_t n, double percent);

// numpy's "linear" percentile of n values (no NaN) of which the caller holds
// only a window: window[0, m) are, in any order, the values of ranks
// first_rank to first_rank + m - 1 of the n. For large samples, whose
// neighbourhood of the wanted ranks was found by a cheaper pass. Throws
// std::out_of_range when the ranks the percentile interpolates between are
// not in the window (the caller then takes all values); std::invalid_argument
// as percentile_linear for a percent outside [0, 100]. Reorders the window.
double percentile_linear_window(double* window, std::size_t m, std::size_t first_rank,
                                std::size_t n, double percent);

// np.median of values[0, n), which hold no NaN: the middle value, or for an
// even count the mean of the two middle values. No values: NaN.
double median(double* values, std::size_t n);

// np.nanmedian(values[0, n)): NaN values skipped; all NaN: NaN.
double nan_median(double* values, std::size_t n);

}  // namespace plixa
