/*
 * Loops over raw field buffers that reduce, scan, filter or rearrange gridded values, treating NaN
 * as missing in the numeric ones. The mean and sum templates cut the cells into blocks and pass
 * slices to add_valid, which fills a pair of per-cell arrays, sums and counts; the division or the
 * NaN for empty cells comes once a block's slices are in. The scans and region filters go through
 * the values once and append to a caller's vector or return a small result. Nothing is kept
 * between calls, and the caller provides output arrays that are already large enough. The
 * templates are defined here and instantiated for float and double.
 */
#include "field_reductions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plixa/pure/geo.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::map_charts {
namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Cells are taken in blocks whose accumulators stay in the first-level
// cache while every time step (and level) of the block is added.
constexpr std::size_t kBlock = 1024;

// Counts are kept as doubles (exact far beyond any step count) so that the
// loop adds lanes of one width and vectorises.
template <class T>
inline void add_valid(const T* __restrict slice, std::size_t width, double* __restrict sums,
                      double* __restrict counts) {
    // NaN is the one value unequal to itself, so the test needs no library call and both additions
    // run without a branch. A slice {2, NaN} adds 2 and 0 to the sums, 1 and 0 to the counts.
    for (std::size_t c = 0; c < width; ++c) {
        const double value = static_cast<double>(slice[c]);
        const bool valid = value == value;
        sums[c] += valid ? value : 0.0;
        counts[c] += valid ? 1.0 : 0.0;
    }
}

// The cells of one step must be contiguous, while steps may lie any signed stride apart, counted
// in elements and not bytes. With inner = 2500 the blocks are 1024, 1024 and 452 cells wide, and
// all steps of one block are added before the next block starts.
template <class T>
void nan_mean_over_leading(const T* data, std::size_t outer, std::ptrdiff_t outer_stride,
                           std::size_t inner, double* out) {
    double sums[kBlock], counts[kBlock];
    for (std::size_t first = 0; first < inner; first += kBlock) {
        const std::size_t width = std::min(kBlock, inner - first);
        // The accumulators live on the stack and are reused by the next block, so they must be
        // cleared here; entries past width are never read.
        std::fill(sums, sums + width, 0.0);
        std::fill(counts, counts + width, 0.0);
        for (std::size_t t = 0; t < outer; ++t)
            add_valid(data + static_cast<std::ptrdiff_t>(t) * outer_stride + first, width, sums,
                      counts);
        // The count test also covers outer = 0, where nothing was added and the result is NaN
        // instead of 0 / 0.
        for (std::size_t c = 0; c < width; ++c)
            out[first + c] = counts[c] > 0.0 ? sums[c] / counts[c] : kNaN;
    }
}

// Both input axes may be strided, but the output is packed: step t starts at out + t * inner
// whatever outer_stride is. Blocks are nested inside the step loop because each step has a result
// of its own.
template <class T>
void nan_sum_over_middle(const T* data, std::size_t outer, std::ptrdiff_t outer_stride,
                         std::size_t middle, std::ptrdiff_t middle_stride, std::size_t inner,
                         double* out) {
    double sums[kBlock], counts[kBlock];
    for (std::size_t t = 0; t < outer; ++t) {
        const T* step = data + static_cast<std::ptrdiff_t>(t) * outer_stride;
        for (std::size_t first = 0; first < inner; first += kBlock) {
            const std::size_t width = std::min(kBlock, inner - first);
            std::fill(sums, sums + width, 0.0);
            std::fill(counts, counts + width, 0.0);
            for (std::size_t l = 0; l < middle; ++l)
                add_valid(step + static_cast<std::ptrdiff_t>(l) * middle_stride + first, width,
                          sums, counts);
            double* row = out + t * inner + first;
            // The count serves here as a flag: it tells a true sum of 0 from a cell whose levels
            // are all missing.
            for (std::size_t c = 0; c < width; ++c) row[c] = counts[c] > 0.0 ? sums[c] : kNaN;
        }
    }
}

// Two pairs of accumulators are nested: column and seen hold one step's levels, sums and counts
// hold the steps of the block. With two steps of levels {1, 2} and {NaN, 5}, the column sums are 3
// and 5 and the result is 4; pooling all levels under one count would give 8 / 3.
template <class T>
void nan_mean_of_middle_sums(const T* data, std::size_t outer, std::ptrdiff_t outer_stride,
                             std::size_t middle, std::ptrdiff_t middle_stride, std::size_t inner,
                             double* out) {
    double column[kBlock], sums[kBlock], seen[kBlock], counts[kBlock];
    for (std::size_t first = 0; first < inner; first += kBlock) {
        const std::size_t width = std::min(kBlock, inner - first);
        std::fill(sums, sums + width, 0.0);
        std::fill(counts, counts + width, 0.0);
        for (std::size_t t = 0; t < outer; ++t) {
            const T* step = data + static_cast<std::ptrdiff_t>(t) * outer_stride + first;
            // Cleared for every step, unlike sums and counts, or a step's column would carry the
            // levels of the steps before it.
            std::fill(column, column + width, 0.0);
            std::fill(seen, seen + width, 0.0);
            for (std::size_t l = 0; l < middle; ++l)
                add_valid(step + static_cast<std::ptrdiff_t>(l) * middle_stride, width, column,
                          seen);
            for (std::size_t c = 0; c < width; ++c) {
                // The column sum is rounded to the field's type, as the sum
                // over levels would store it, before the time mean takes it.
                const double total = static_cast<double>(static_cast<T>(column[c]));
                // A step whose levels are all missing has a column sum of 0. It must be left out
                // of both the total and the count, or it would pull the mean toward zero.
                sums[c] += seen[c] > 0.0 ? total : 0.0;
                counts[c] += seen[c] > 0.0 ? 1.0 : 0.0;
            }
        }
        for (std::size_t c = 0; c < width; ++c)
            out[first + c] = counts[c] > 0.0 ? sums[c] / counts[c] : kNaN;
    }
}

// Works on deviations from the first valid value, which leaves the variance unchanged and is added
// back for the mean. For 1000, 1002, 1004 the deviations are 0, 2, 4, their sum 6 and their
// squares 20: mean 1000 + 2 = 1002, variance 20 / 3 - 4 = 2.67.
template <class T>
FieldSummary summarize(const T* values, std::size_t n) {
    double shift = kNaN;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    CompensatedSum sum, squares;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(values[i]);
        if (std::isnan(value)) continue;
        // Must come before the increment, since count == 0 is what marks the first valid value.
        if (count == 0) shift = value;
        ++count;
        low = std::min(low, value);
        high = std::max(high, value);
        // Shifted by the first value, so the sum of squares keeps its
        // digits for fields far from zero.
        const double deviation = value - shift;
        sum.add(deviation);
        squares.add(deviation * deviation);
    }
    // Also the result for n = 0; low and high still hold their infinite starting values here and
    // must not be returned.
    if (count == 0) return {kNaN, kNaN, kNaN, kNaN, 0};
    const double n_values = static_cast<double>(count);
    const double mean_deviation = sum.value() / n_values;
    // Rounding can leave the difference slightly below zero for nearly constant fields, and its
    // square root would then be NaN.
    const double variance =
        std::max(0.0, squares.value() / n_values - mean_deviation * mean_deviation);
    double mean = shift + mean_deviation;
    // NaN was skipped, so a shift that is not finite is an infinity. Subtracting it from itself
    // gives NaN, which would spoil the mean, so the infinity is returned in its place.
    if (!std::isfinite(shift)) mean = shift;
    return {low, high, mean, std::sqrt(variance), count};
}

template <class T>
std::pair<double, double> nan_min_max(const T* values, std::size_t n) {
    // Comparisons with NaN are false, so missing values change neither.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // A flag is needed because the bounds cannot tell the cases apart: a field holding nothing but
    // +infinity also ends with low at +infinity, yet it has values.
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(values[i]);
        low = value < low ? value : low;
        high = value > high ? value : high;
        any |= value == value;
    }
    return any ? std::make_pair(low, high) : std::make_pair(kNaN, kNaN);
}

// The output is not cleared first, so calls for several arrays can gather into one vector. With
// {1, inf, NaN}, finite_only appends 1, otherwise 1 and inf.
template <class T>
void append_valid(const T* values, std::size_t n, bool finite_only, std::vector<double>& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(values[i]);
        if (finite_only ? std::isfinite(value) : !std::isnan(value)) out.push_back(value);
    }
}

// Longitudes are tested once per column and the matching indices reused for each row inside. With
// 3 rows and 4 columns inside and 2 values missing, 10 values are appended and 12 is returned.
template <class T>
std::size_t append_in_region(const T* field, const double* row_lat, std::size_t rows,
                             const double* col_lon, std::size_t cols, const StationRegion& region,
                             std::vector<double>& out) {
    // Indices are listed, not a first and last column, because a region across the zero meridian
    // can match two separate runs of columns.
    std::vector<std::size_t> inside_cols;
    for (std::size_t j = 0; j < cols; ++j)
        if (region.contains_longitude(col_lon[j])) inside_cols.push_back(j);
    std::size_t inside = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!region.contains_latitude(row_lat[i])) continue;
        const T* row = field + i * cols;
        // Counted before the NaN test, so a caller can tell a region without cells from one whose
        // cells are all missing.
        inside += inside_cols.size();
        for (std::size_t j : inside_cols) {
            const double value = static_cast<double>(row[j]);
            if (!std::isnan(value)) out.push_back(value);
        }
    }
    return inside;
}

// Latitude and longitude cannot be tested apart here, so each cell is checked on its own; field,
// lat and lon must all hold `cells` elements in the same order.
template <class T>
std::size_t append_in_region_cells(const T* field, const double* lat, const double* lon,
                                   std::size_t cells, const StationRegion& region,
                                   std::vector<double>& out) {
    std::size_t inside = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        if (!region.contains(lat[k], lon[k])) continue;
        ++inside;
        const double value = static_cast<double>(field[k]);
        if (!std::isnan(value)) out.push_back(value);
    }
    return inside;
}

// The bodies are not in the header, so other sources can link only to the instantiations listed
// here. A template added to this group needs an entry in the macro, and a further element type
// needs a line of its own below.
#define PLIXA_FIELD_REDUCTIONS(T)                                                                 \
    template void nan_mean_over_leading<T>(const T*, std::size_t, std::ptrdiff_t, std::size_t,    \
                                           double*);                                              \
    template void nan_sum_over_middle<T>(const T*, std::size_t, std::ptrdiff_t, std::size_t,      \
                                         std::ptrdiff_t, std::size_t, double*);                   \
    template void nan_mean_of_middle_sums<T>(const T*, std::size_t, std::ptrdiff_t, std::size_t,  \
                                             std::ptrdiff_t, std::size_t, double*);               \
    template FieldSummary summarize<T>(const T*, std::size_t);                                    \
    template std::pair<double, double> nan_min_max<T>(const T*, std::size_t);                     \
    template void append_valid<T>(const T*, std::size_t, bool, std::vector<double>&);             \
    template std::size_t append_in_region<T>(const T*, const double*, std::size_t, const double*, \
                                             std::size_t, const StationRegion&,                   \
                                             std::vector<double>&);                               \
    template std::size_t append_in_region_cells<T>(const T*, const double*, const double*,        \
                                                   std::size_t, const StationRegion&,             \
                                                   std::vector<double>&);

PLIXA_FIELD_REDUCTIONS(float)
PLIXA_FIELD_REDUCTIONS(double)
#undef PLIXA_FIELD_REDUCTIONS

}  // namespace plixa::map_charts

namespace plixa::map_charts {

// rows and cols describe the output, also when the input is transposed. For a 2 x 3 output from a
// 3 x 2 input without an order, out[1, 2] reads in[2 * 2 + 1], element 5. The entries of order
// must lie in 0..cols-1, as they index the input directly, and out must not overlap in.
template <class T>
void arrange_columns(const T* in, std::size_t rows, std::size_t cols, bool transposed,
                     const std::int64_t* order, T* out) {
    for (std::size_t i = 0; i < rows; ++i) {
        T* row = out + i * cols;
        for (std::size_t j = 0; j < cols; ++j) {
            const std::size_t column = order ? static_cast<std::size_t>(order[j]) : j;
            row[j] = transposed ? in[column * rows + i] : in[i * cols + column];
        }
    }
}

// Instantiated separately because the macro above is already undefined at this point.
template void arrange_columns<float>(const float*, std::size_t, std::size_t, bool,
                                     const std::int64_t*, float*);
template void arrange_columns<double>(const double*, std::size_t, std::size_t, bool,
                                      const std::int64_t*, double*);

}  // namespace plixa::map_charts

namespace plixa::map_charts {

// Codes {1, -1, 0, 1} with 3 groups give {2, 0, -1}: group 1 keeps row 0 although row 3 has it
// too, and group 2 has no row.
std::vector<std::int64_t> first_rows(const std::int64_t* codes, std::size_t rows,
                                     std::size_t groups) {
    std::vector<std::int64_t> first(groups, -1);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t code = codes[i];
        // The range tests must precede the lookup, since code is used as an index; codes of groups
        // or more are passed over like negative ones. A stored row is never negative, so
        // first[code] < 0 means not yet seen.
        if (code >= 0 && static_cast<std::size_t>(code) < groups && first[code] < 0)
            first[code] = static_cast<std::int64_t>(i);
    }
    return first;
}

}  // namespace plixa::map_charts
