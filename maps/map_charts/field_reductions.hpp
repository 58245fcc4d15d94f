// Reductions of gridded fields over numpy buffers, skipping missing values
// (NaN) as xarray's mean and sum do: the time mean, the sum over levels, a
// one-pass summary, percentiles over the cells of a region. Pure C++ (no
// Python); callers release the GIL around them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "plixa/pure/geo.hpp"

namespace plixa::map_charts {

// out[c] = mean over t < outer of data[t * outer_stride + c], c < inner,
// skipping NaN; NaN where every step is missing. Accumulates in double and
// keeps the double result (a float32 field's mean is not rounded to float32,
// so a map's values at the stations agree with the station series' means).
template <class T>
void nan_mean_over_leading(const T* data, std::size_t outer, std::ptrdiff_t outer_stride,
                           std::size_t inner, double* out);

// out[t * inner + c] = sum over l < middle of
// data[t * outer_stride + l * middle_stride + c], skipping NaN; NaN where
// every level is missing (a sum needs at least one value).
template <class T>
void nan_sum_over_middle(const T* data, std::size_t outer, std::ptrdiff_t outer_stride,
                         std::size_t middle, std::ptrdiff_t middle_stride, std::size_t inner,
                         double* out);

// Sum over the middle axis, then mean over the leading one, in one pass:
// the time mean of a column burden. out[c], c < inner.
template <class T>
void nan_mean_of_middle_sums(const T* data, std::size_t outer, std::ptrdiff_t outer_stride,
                             std::size_t middle, std::ptrdiff_t middle_stride, std::size_t inner,
                             double* out);

// NaN-skipping minimum, maximum, mean, population standard deviation and
// count of values, in one pass (shifted compensated sums). All NaN: count 0
// and NaN statistics.
struct FieldSummary {
    double min, max, mean, std;
    std::size_t count;
};

template <class T>
FieldSummary summarize(const T* values, std::size_t n);

// NaN-skipping minimum and maximum (NaN, NaN when every value is missing).
template <class T>
std::pair<double, double> nan_min_max(const T* values, std::size_t n);

// Copies the values that are not NaN (finite_only: finite ones) into `out`,
// appending.
template <class T>
void append_valid(const T* values, std::size_t n, bool finite_only, std::vector<double>& out);

// Appends the values of the cells of a rows x cols field (row-major) that
// lie in the region: row latitude inside (ends included) and column
// longitude in the region's longitude range. Returns how many cells lie
// inside (missing values included); NaN values are not appended.
template <class T>
std::size_t append_in_region(const T* field, const double* row_lat, std::size_t rows,
                             const double* col_lon, std::size_t cols, const StationRegion& region,
                             std::vector<double>& out);

// The same for cells with coordinates of their own (lat[k], lon[k]).
template <class T>
std::size_t append_in_region_cells(const T* field, const double* lat, const double* lon,
                                   std::size_t cells, const StationRegion& region,
                                   std::vector<double>& out);

}  // namespace plixa::map_charts

namespace plixa::map_charts {

// out (rows x cols, row-major) from `in`: in[i, order[j]] of a rows x cols
// field, or, with `transposed`, in[order[j], i] of a field stored cols x
// rows; `order` null keeps the columns as they are.
template <class T>
void arrange_columns(const T* in, std::size_t rows, std::size_t cols, bool transposed,
                     const std::int64_t* order, T* out);

}  // namespace plixa::map_charts

namespace plixa::map_charts {

// The first row of each group 0..groups-1 (codes below 0 belong to none);
// -1 for a group without rows.
std::vector<std::int64_t> first_rows(const std::int64_t* codes, std::size_t rows,
                                     std::size_t groups);

}  // namespace plixa::map_charts
