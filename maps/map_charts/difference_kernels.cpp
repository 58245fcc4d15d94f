/*
 * Reduces fields over levels and time and subtracts one field from another, on raw buffers of
 * float or double. The averaging kernel and the two difference kernels hand their loops to
 * over_ranges, which passes each range an index, and that index picks a private slot in a vector
 * of kMaxRanges partial results, so workers share no accumulator and need no lock. Once the
 * threads have joined, the calling thread folds the slots together in index order. NaN marks a
 * missing value throughout: it changes neither sums nor counts, and a result that nothing
 * contributed to becomes NaN, not zero. Infinities count as values.
 */
#include "difference_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "plixa/pure/sums.hpp"
#include "plixa/pure/vector_clones.hpp"

namespace plixa::map_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds one row of values into per-cell sums and counts, skipping NaN.
template <class T>
PLIXA_VECTOR_CLONES void add_row(const T* __restrict row, std::size_t cells, double* __restrict sum,
                                 std::uint32_t* __restrict count) {
    // A NaN adds 0.0 and a count of 0 instead of being jumped over, which keeps the loop free of
    // branches and easy to vectorise. The __restrict pointers require that row, sum and count do
    // not overlap. A row {1, NaN} on sums {2, 5} and counts {1, 1} leaves {3, 5} and {2, 1}.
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
    // Both vectors are reused from step to step, so what the previous step left must go first;
    // they need room for `cells` entries.
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(counts.begin(), counts.end(), 0u);
    for (std::size_t l = 0; l < levels; ++l)
        add_row(step + l * cells, cells, sums.data(), counts.data());
    // An empty column still holds 0.0 here, the same as a true zero; the count is what tells them
    // apart.
    for (std::size_t c = 0; c < cells; ++c)
        if (counts[c] == 0) sums[c] = kNaN;
}

// Running minimum, maximum and mean of one range. The starting infinities are neutral, so merging
// a slot that no range used changes nothing.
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
    void merge(const Extremes& other) {
        min = std::min(min, other.min);
        max = std::max(max, other.max);
        sum.add(other.sum.value());
        count += other.count;
    }
    DifferenceSummary summary() const {
        // Without this the starting infinities would be reported as the range and the mean would
        // be 0 / 0.
        if (count == 0) return {kNaN, kNaN, kNaN, 0};
        return {min, max, sum.value() / static_cast<double>(count), count};
    }
};

// Large passes run on worker threads, one contiguous range each (one core
// does not fill the memory bandwidth these passes need); small ones on the
// calling thread. body(first, last, index) for at most kMaxRanges ranges
// aligned to `align`; returns how many ranges there were.
constexpr std::size_t kMaxRanges = 8;

// With several workers body runs concurrently, so it may write only to its own range and to the
// slot of its index. The threads are joined before the return, which is why body can be captured
// by reference. With n = 0 it is not called at all.
template <class Body>
std::size_t over_ranges(std::size_t n, std::size_t work, std::size_t align, Body&& body) {
    constexpr std::size_t kParallelFrom = std::size_t{1} << 22;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        work < kParallelFrom ? 1 : std::min<std::size_t>({hardware, kMaxRanges, n / align + 1});
    // The even share is rounded up to a multiple of align, so the ranges cannot outnumber the
    // workers, nor the slots the callers allot. For 10000 cells, align 2048 and 5 workers the
    // share of 2000 becomes 2048: ranges start at 0, 2048, 4096, 6144 and 8192, and the last holds
    // 1808 cells.
    const std::size_t chunk =
        std::max<std::size_t>(align, ((n + workers - 1) / workers + align - 1) / align * align);
    std::vector<std::thread> threads;
    std::size_t index = 0;
    for (std::size_t first = 0; first < n; first += chunk, ++index) {
        const std::size_t last = std::min(n, first + chunk);
        if (workers == 1)
            body(first, last, index);
        else
            threads.emplace_back([&body, first, last, index] { body(first, last, index); });
    }
    for (std::thread& thread : threads) thread.join();
    return index;
}

// Cells are reduced block by block, every step of a block in turn, so that
// the block's sums stay in cache while the steps stream past.
constexpr std::size_t kCellBlock = 2048;

// The sums behind the overall means of one range of cells.
struct PartialMeans {
    // n_before counts the valid steps of all cells, n_after the cells that got a mean, so the two
    // averages weight the cells differently.
    CompensatedSum before, after;
    std::size_t n_before = 0, n_after = 0;
};

template <class T>
void reduce_cells(const T* data, std::size_t steps, std::size_t levels, std::size_t cells,
                  bool sum_levels, T* out, std::size_t first, std::size_t last,
                  PartialMeans& partial) {
    // Distance between two time steps in elements. Without summing, `levels` is left out, which is
    // right only because it must then be 1.
    const std::size_t step_stride = (sum_levels ? levels : 1) * cells;
    std::vector<double> sum(kCellBlock), column(kCellBlock);
    std::vector<std::uint32_t> count(kCellBlock), present(kCellBlock);
    // `first` is a multiple of kCellBlock, since the caller aligns its ranges to it; only the
    // block at the end of the grid can be shorter.
    for (std::size_t start = first; start < last; start += kCellBlock) {
        const std::size_t block = std::min(kCellBlock, last - start);
        std::fill_n(sum.begin(), block, 0.0);
        std::fill_n(count.begin(), block, 0u);
        for (std::size_t t = 0; t < steps; ++t) {
            const T* step = data + t * step_stride + start;
            if (!sum_levels) {
                add_row(step, block, sum.data(), count.data());
                continue;
            }
            std::fill_n(column.begin(), block, 0.0);
            std::fill_n(present.begin(), block, 0u);
            for (std::size_t l = 0; l < levels; ++l)
                add_row(step + l * cells, block, column.data(), present.data());
            for (std::size_t c = 0; c < block; ++c) {
                const bool valid = present[c] > 0;  // a column without values is no zero
                sum[c] += valid ? column[c] : 0.0;
                count[c] += valid ? 1u : 0u;
            }
        }
        for (std::size_t c = 0; c < block; ++c) {
            if (count[c] == 0) {
                out[start + c] = static_cast<T>(kNaN);
                continue;
            }
            // Cells with steps {1, 3} and {5, NaN} give before = (4 + 5) / 3 = 3, but after = (2 +
            // 5) / 2 = 3.5.
            partial.before.add(sum[c]);
            partial.n_before += count[c];
            out[start + c] = static_cast<T>(sum[c] / static_cast<double>(count[c]));
            // Read back from out, so that the mean describes the values as stored, after rounding
            // to T.
            partial.after.add(static_cast<double>(out[start + c]));
            ++partial.n_after;
        }
    }
}

}  // namespace

template <class T>
ReductionMeans sum_and_average(const T* data, std::size_t steps, std::size_t levels,
                               std::size_t cells, bool sum_levels, T* out) {
    const std::size_t work = steps * (sum_levels ? levels : 1) * cells;
    // Sized for the most ranges there can be; unused slots keep zero sums and counts and add
    // nothing below.
    std::vector<PartialMeans> partials(kMaxRanges);
    over_ranges(cells, work, kCellBlock, [&](std::size_t first, std::size_t last, std::size_t i) {
        reduce_cells(data, steps, levels, cells, sum_levels, out, first, last, partials[i]);
    });
    // Joined in the order of the cells.
    CompensatedSum before, after;
    std::size_t n_before = 0, n_after = 0;
    for (const PartialMeans& partial : partials) {
        before.add(partial.before.value());
        after.add(partial.after.value());
        n_before += partial.n_before;
        n_after += partial.n_after;
    }
    return {n_before ? before.value() / static_cast<double>(n_before) : kNaN,
            n_after ? after.value() / static_cast<double>(n_after) : kNaN};
}

template <class T>
void sum_levels_only(const T* data, std::size_t steps, std::size_t levels, std::size_t cells,
                     T* out) {
    // Sums are held in double and narrowed to T once per column, after the last level, so float
    // input does not gather rounding error level by level.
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
    std::vector<Extremes> parts(kMaxRanges);
    over_ranges(n, n, 4096, [&](std::size_t first, std::size_t last, std::size_t index) {
        for (std::size_t i = first; i < last; ++i) {
            // As the arrays' own arithmetic: the difference in T, then the factor.
            const T difference = static_cast<T>(exp[i] - ref[i]);
            // The product is formed in double and rounded to T once; a factor of exactly 1 stores
            // the difference untouched.
            out[i] = factor == 1.0 ? difference : static_cast<T>(difference * factor);
            parts[index].add(static_cast<double>(out[i]));
        }
    });
    Extremes all;
    for (const Extremes& part : parts) all.merge(part);
    return all.summary();
}

template <class T>
LogDifferenceSummary log_difference(const T* exp, const T* ref, std::size_t n, T* out) {
    struct Part {
        // Kept apart because each has its own set of valid cells. For exp {100, 10} and ref {1, 0}
        // the log means are 1.5 and 0, while the difference has one valid cell and a mean of 2.
        Extremes exp_logs, ref_logs, difference;
    };
    std::vector<Part> parts(kMaxRanges);
    // A logarithm costs as much as a few passes over memory.
    over_ranges(n, 8 * n, 4096, [&](std::size_t first, std::size_t last, std::size_t index) {
        Part& part = parts[index];
        for (std::size_t i = first; i < last; ++i) {
            // The comparison is false for NaN as well as for zero and negatives, so all of them
            // become NaN, and a NaN on either side makes a - b NaN.
            const T a = exp[i] > 0 ? static_cast<T>(std::log10(exp[i])) : static_cast<T>(kNaN);
            const T b = ref[i] > 0 ? static_cast<T>(std::log10(ref[i])) : static_cast<T>(kNaN);
            part.exp_logs.add(static_cast<double>(a));
            part.ref_logs.add(static_cast<double>(b));
            out[i] = static_cast<T>(a - b);
            part.difference.add(static_cast<double>(out[i]));
        }
    });
    Part all;
    for (const Part& part : parts) {
        all.exp_logs.merge(part.exp_logs);
        all.ref_logs.merge(part.ref_logs);
        all.difference.merge(part.difference);
    }
    return {all.exp_logs.summary().mean, all.ref_logs.summary().mean, all.difference.summary()};
}

template <class T>
double mean_of_valid(const T* values, std::size_t n) {
    Extremes extremes;
    for (std::size_t i = 0; i < n; ++i) extremes.add(static_cast<double>(values[i]));
    return extremes.summary().mean;
}

#define PLIXA_DIFFERENCE_KERNELS(T)                                                               \
    template ReductionMeans sum_and_average<T>(const T*, std::size_t, std::size_t, std::size_t,   \
                                               bool, T*);                                         \
    template void sum_levels_only<T>(const T*, std::size_t, std::size_t, std::size_t, T*);        \
    template DifferenceSummary scaled_difference<T>(const T*, const T*, std::size_t, double, T*); \
    template LogDifferenceSummary log_difference<T>(const T*, const T*, std::size_t, T*);         \
    template double mean_of_valid<T>(const T*, std::size_t);

// The templates are defined in this file and only declared in the header, so another element type
// needs its own line here to link.
PLIXA_DIFFERENCE_KERNELS(float)
PLIXA_DIFFERENCE_KERNELS(double)

}  // namespace plixa::map_charts
