#include "difference_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "plixa/pure/sums.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PLIXA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PLIXA_VECTOR_CLONES
#endif

namespace plixa::maps {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds one row of values into per-cell sums and counts, skipping NaN.
template <class T>
PLIXA_VECTOR_CLONES void add_row(const T* __restrict row, std::size_t cells,
                                 double* __restrict sum, std::uint32_t* __restrict count) {
    for (std::size_t c = 0; c < cells; ++c) {
        const double v = static_cast<double>(row[c]);
        const bool valid = !std::isnan(v);
        sum[c] += valid ? v : 0.0;
        count[c] += valid ? 1u : 0u;
    }
}

// The column sums of one step into `sums` (NaN where no level has a value).
template <class T>
void column_sums(const T* step, std::size_t levels, std::size_t cells, std::vector<double>& sums,
                 std::vector<std::uint32_t>& counts) {
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(counts.begin(), counts.end(), 0u);
    for (std::size_t l = 0; l < levels; ++l) add_row(step + l * cells, cells, sums.data(), counts.data());
    for (std::size_t c = 0; c < cells; ++c)
        if (counts[c] == 0) sums[c] = kNaN;
}

// Sum and count of the valid values over cells, compensated.
double mean_of_sums(const std::vector<double>& sum, const std::vector<std::uint32_t>& count) {
    CompensatedSum total;
    std::size_t n = 0;
    for (std::size_t c = 0; c < sum.size(); ++c) {
        if (count[c] == 0) continue;
        total.add(sum[c]);
        n += count[c];
    }
    return n == 0 ? kNaN : total.value() / static_cast<double>(n);
}

struct Extremes {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    CompensatedSum sum;
    std::size_t count = 0;

    void add(double v) {
        if (std::isnan(v)) return;
        min = std::min(min, v);
        max = std::max(max, v);
        sum.add(v);
        ++count;
    }
    DifferenceSummary summary() const {
        if (count == 0) return {kNaN, kNaN, kNaN, 0};
        return {min, max, sum.value() / static_cast<double>(count), count};
    }
};

}  // namespace

template <class T>
ReductionMeans sum_and_average(const T* data, std::size_t steps, std::size_t levels,
                               std::size_t cells, bool sum_levels, T* out) {
    std::vector<double> sum(cells, 0.0);
    std::vector<std::uint32_t> count(cells, 0u);
    if (sum_levels) {
        std::vector<double> column(cells);
        std::vector<std::uint32_t> present(cells);
        for (std::size_t t = 0; t < steps; ++t) {
            column_sums(data + t * levels * cells, levels, cells, column, present);
            for (std::size_t c = 0; c < cells; ++c) {
                const bool valid = !std::isnan(column[c]);
                sum[c] += valid ? column[c] : 0.0;
                count[c] += valid ? 1u : 0u;
            }
        }
    } else {
        for (std::size_t t = 0; t < steps; ++t) add_row(data + t * cells, cells, sum.data(), count.data());
    }
    ReductionMeans means{mean_of_sums(sum, count), kNaN};
    CompensatedSum after;
    std::size_t valid = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        const double mean = count[c] == 0 ? kNaN : sum[c] / static_cast<double>(count[c]);
        out[c] = static_cast<T>(mean);
        if (count[c] == 0) continue;
        after.add(static_cast<double>(out[c]));
        ++valid;
    }
    if (valid > 0) means.after = after.value() / static_cast<double>(valid);
    return means;
}

template <class T>
void sum_levels_only(const T* data, std::size_t steps, std::size_t levels, std::size_t cells,
                     T* out) {
    std::vector<double> column(cells);
    std::vector<std::uint32_t> present(cells);
    for (std::size_t t = 0; t < steps; ++t) {
        column_sums(data + t * levels * cells, levels, cells, column, present);
        for (std::size_t c = 0; c < cells; ++c) out[t * cells + c] = static_cast<T>(column[c]);
    }
}

template <class T>
DifferenceSummary scaled_difference(const T* exp, const T* ref, std::size_t n, double factor,
                                    T* out) {
    Extremes extremes;
    for (std::size_t i = 0; i < n; ++i) {
        // As the arrays' own arithmetic: the difference in T, then the factor.
        const T difference = static_cast<T>(exp[i] - ref[i]);
        out[i] = factor == 1.0 ? difference : static_cast<T>(difference * factor);
        extremes.add(static_cast<double>(out[i]));
    }
    return extremes.summary();
}

template <class T>
LogDifferenceSummary log_difference(const T* exp, const T* ref, std::size_t n, T* out) {
    CompensatedSum log_exp, log_ref;
    std::size_t n_exp = 0, n_ref = 0;
    Extremes extremes;
    for (std::size_t i = 0; i < n; ++i) {
        const bool exp_positive = exp[i] > 0, ref_positive = ref[i] > 0;
        const T a = exp_positive ? static_cast<T>(std::log10(exp[i])) : static_cast<T>(kNaN);
        const T b = ref_positive ? static_cast<T>(std::log10(ref[i])) : static_cast<T>(kNaN);
        if (exp_positive) {
            log_exp.add(static_cast<double>(a));
            ++n_exp;
        }
        if (ref_positive) {
            log_ref.add(static_cast<double>(b));
            ++n_ref;
        }
        out[i] = static_cast<T>(a - b);
        extremes.add(static_cast<double>(out[i]));
    }
    return {n_exp ? log_exp.value() / static_cast<double>(n_exp) : kNaN,
            n_ref ? log_ref.value() / static_cast<double>(n_ref) : kNaN, extremes.summary()};
}

template <class T>
double mean_of_valid(const T* values, std::size_t n) {
    Extremes extremes;
    for (std::size_t i = 0; i < n; ++i) extremes.add(static_cast<double>(values[i]));
    return extremes.summary().mean;
}

#define PLIXA_DIFFERENCE_KERNELS(T)                                                              \
    template ReductionMeans sum_and_average<T>(const T*, std::size_t, std::size_t, std::size_t,   \
                                               bool, T*);                                         \
    template void sum_levels_only<T>(const T*, std::size_t, std::size_t, std::size_t, T*);        \
    template DifferenceSummary scaled_difference<T>(const T*, const T*, std::size_t, double, T*); \
    template LogDifferenceSummary log_difference<T>(const T*, const T*, std::size_t, T*);         \
    template double mean_of_valid<T>(const T*, std::size_t);

PLIXA_DIFFERENCE_KERNELS(float)
PLIXA_DIFFERENCE_KERNELS(double)

}  // namespace plixa::maps
