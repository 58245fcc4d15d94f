// The per-element work of the scatter plots, over plain buffers: pairing
// with joint masks, the statistics of a pair set, and the point density of
// publication style. Pure C++ (no Python): callers run these with the GIL
// released. The pair statistics, the region rule and the compensated sums
// are those of plixa_pure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "plixa/pure/pair_stats.hpp"

namespace plixa::scatter_charts {

// Keeps the pairs whose two values are both greater than 0 (the values a
// logarithmic scale can show; NaN fails the test), in order, writing them to
// ref_out / exp_out (room for n values each); returns how many were kept.
// (Pairs without NaN: keep_valid_pairs of plixa/pure/pair_stats.hpp.)
std::size_t keep_positive_pairs(const double* ref, const double* exp, std::size_t n,
                                double* ref_out, double* exp_out);

// How many values are NaN.
std::size_t count_missing(const double* values, std::size_t n);

// The mean of the values that are not NaN (compensated sum); NaN when
// there are none.
double mean_skipping_missing(const double* values, std::size_t n);

// The statistics of a scatter plot's n pairs: those of the pair kernel
// (plixa/pure/pair_stats.hpp) with the reference as x and the experiment as
// y (no value skipped: a NaN makes them NaN), and the extremes of each
// axis, which skip NaN (NaN when every value is missing).
struct ScatterStatistics : PairStatistics {
    double ref_min;
    double ref_max;
    double exp_min;
    double exp_max;
};
ScatterStatistics scatter_statistics(const double* ref, const double* exp, std::size_t n);

// One axis of numpy.histogram2d with a number of bins over the values' own
// extent: the edges numpy.linspace gives from the smallest to the largest
// value (widened by 0.5 on each side when they are equal), a value on an
// inner edge in the bin to its right, the largest value in the last bin.
class HistogramAxis {
public:
    HistogramAxis(double first, double last, int bins);
    int bin_of(double value) const;  // value within [first, last]
    double edge(int i) const;

private:
    double first_;
    double last_;
    double step_;
    double delta_;
    int bins_;
    bool step_is_zero_;
};

// The extent of values for a histogram axis, or why there is none.
struct AutoRange {
    double min;
    double max;
    bool finite;  // false: numpy refuses the range ("autodetected range of [min, max] is not
                  // finite")
};
AutoRange auto_range(const double* values, std::size_t n);

// Point density of publication-style scatter plots: every pair's density is
// the count of its own cell of the bins x bins histogram (cells indexed by
// reference bin, then experiment bin), and the pairs come out ordered by
// ascending density (a counting sort; pairs of equal density keep their
// order), so the densest are drawn last. Writes the reordered pairs and
// their densities (room for n values each). Both axes must have a finite
// range (auto_range).
void density_order(const double* ref, const double* exp, std::size_t n, int bins, double* ref_out,
                   double* exp_out, double* density_out);

}  // namespace plixa::scatter_charts
