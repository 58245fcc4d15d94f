// Windows of grid cells around stations, and NaN-skipping means over them,
// read straight from numpy buffers. Pure C++ (no Python): the model values at
// stations for one date.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::processing {

// The order of a coordinate axis. Ascending: x[i] <= x[i + 1] throughout
// (a single value is ascending); descending: x[i] >= x[i + 1]; unordered
// otherwise, and whenever a value is NaN.
enum class AxisOrder { ascending, descending, unordered };
AxisOrder axis_order(const double* values, std::size_t n);

// Indices [begin, end) along one axis.
struct IndexRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end > begin ? end - begin : 0; }
};

// The cells of one axis inside a window: ranges in ascending index order,
// none empty (a longitude window may meet an axis at both of its ends).
struct AxisWindow {
    std::vector<IndexRange> ranges;
    std::size_t cells() const;
    bool empty() const { return ranges.empty(); }
};

// The indices of an ordered axis with |values[i] - centre| <= radius, the
// difference taken exactly as subtracted, so a cell `radius` away is inside.
AxisWindow latitude_window(const double* values, std::size_t n, AxisOrder order, double centre,
                           double radius);

// The indices of an ordered longitude axis whose distance from `centre` round
// the circle (longitude_distance) is at most `radius`: on a 0..360 axis a
// centre at 359.9 also holds the cells at 0.0 and above. Empty for a centre
// that is not finite; an axis reaching over several turns (or to infinity)
// is tested cell by cell rather than searched turn by turn.
AxisWindow longitude_window(const double* values, std::size_t n, AxisOrder order, double centre,
                            double radius);

// Where a variable's values lie in its buffer: the byte strides of the
// latitude and longitude axes, and the shape and byte strides of every other
// axis (time, level, ...), over which a window mean is also taken.
struct GridLayout {
    std::int64_t lat_stride = 0;
    std::int64_t lon_stride = 0;
    std::vector<std::int64_t> outer_shape;
    std::vector<std::int64_t> outer_strides;
};

struct WindowMean {
    double mean;        // NaN when no value is valid
    std::size_t valid;  // values that are not NaN
};

// The mean of the valid values of the cells lat x lon over every other axis.
// T is float or double; the sum is compensated and kept in double.
template <class T>
WindowMean window_mean(const T* values, const GridLayout& layout, const AxisWindow& lat,
                       const AxisWindow& lon);

// The mean of the valid values of a contiguous buffer.
template <class T>
WindowMean buffer_mean(const T* values, std::size_t n);

// inside[i] = |values[i] - centre| <= radius (plain difference), and with
// `round_the_circle` the longitude distance instead.
void mark_within(const double* values, std::size_t n, double centre, double radius,
                 bool round_the_circle, bool* inside);

}  // namespace plixa::processing
