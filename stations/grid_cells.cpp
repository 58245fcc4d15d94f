/*
 * Places targets on strictly monotonic axes by binary search and interpolates fields there. A
 * nearest position names one cell, while a linear bracket names the two points that
 * interpolate_linear works between, first in latitude, then in longitude. The searches rely on the
 * order that is_strictly_monotonic establishes, and nothing is kept between calls.
 */
#include "grid_cells.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace plixa::stations {

bool is_strictly_monotonic(const double* values, std::size_t n, bool& increasing) {
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i])) return false;
    // One point is an increasing axis, as pandas sees it.
    increasing = n == 1 || values[1] > values[0];
    // The first pair sets the direction and every later pair must keep it; equal neighbours fail
    // either way, so 1, 2, 2 is rejected.
    for (std::size_t i = 1; i < n; ++i)
        if (increasing ? !(values[i] > values[i - 1]) : !(values[i] < values[i - 1])) return false;
    return true;
}

std::size_t nearest_position(const Axis& axis, double target) {
    const double* v = axis.values;
    const std::size_t n = axis.size;
    // pandas: left = "pad" (-1 when none), right = "backfill" (-1 when none);
    // a missing neighbour's distance is taken to the last element, as numpy's
    // index -1 does.
    std::ptrdiff_t left;
    std::ptrdiff_t right;
    if (axis.increasing) {
        // On 0, 1, 2 a target of 1 gives upper 2 and lower 1, so left and right both become 1, the
        // exact match; a target of 0.4 gives left 0 and right 1.
        const std::size_t upper = std::upper_bound(v, v + n, target) - v;  // #<= target
        const std::size_t lower = std::lower_bound(v, v + n, target) - v;  // #< target
        left = static_cast<std::ptrdiff_t>(upper) - 1;
        right = lower == n ? -1 : static_cast<std::ptrdiff_t>(lower);
    } else {
        // Exact matches first; otherwise the neighbours by position.
        const std::size_t above =
            std::upper_bound(v, v + n, target, [](double t, double x) { return t > x; }) - v;
        // Here above counts the elements not below the target, so an equal element is the last one
        // counted. On 30, 20, 10 a target of 24 gives above 1, left 0 and right 1, and 20 wins
        // with distance 4 against 6.
        if (above > 0 && v[above - 1] == target) return above - 1;
        left = static_cast<std::ptrdiff_t>(above) - 1;
        right = above == n ? -1 : static_cast<std::ptrdiff_t>(above);
    }
    const double left_distance = std::fabs(v[left < 0 ? n - 1 : left] - target);
    const double right_distance = std::fabs(v[right < 0 ? n - 1 : right] - target);
    // Ties go to the larger coordinate, which lies right on an increasing axis and left on a
    // decreasing one: 0.5 between 0 and 1 picks 1 in both.
    const bool take_left = right < 0 || (axis.increasing ? left_distance < right_distance
                                                         : left_distance <= right_distance);
    return static_cast<std::size_t>(take_left ? left : right);
}

Bracket linear_bracket(const double* ascending, std::size_t n, double target) {
    // NaN fails both comparisons, which is why it is tested separately below.
    const bool outside = target < ascending[0] || target > ascending[n - 1];
    std::size_t i = std::lower_bound(ascending, ascending + n, target) - ascending;
    if (std::isnan(target)) i = n;
    // A target on the first point has lower bound 0 and is raised to 1, so the bracket is still
    // the pair 0 and 1.
    i = std::clamp<std::size_t>(i, 1, n - 1);
    return {i - 1, i, outside || std::isnan(target)};
}

namespace {

// interp1d's slope * (target - x_lo) + y_lo, the slope in the type of the
// values (float32 values give a float32 slope) over the axis' spacing in the
// type of the axis.
template <class V>
double interpolate(V y_lo, V y_hi, double x_lo, double x_hi, bool axis_single, double target) {
    const double spacing =
        axis_single ? static_cast<double>(static_cast<float>(x_hi) - static_cast<float>(x_lo))
                    : x_hi - x_lo;
    double slope;
    // For float values the difference is taken in float even when the axis is double; only the
    // division then runs in double.
    if constexpr (std::is_same_v<V, float>) {
        slope = axis_single ? static_cast<double>((y_hi - y_lo) / static_cast<float>(spacing))
                            : static_cast<double>(y_hi - y_lo) / spacing;
    } else {
        slope = (y_hi - y_lo) / spacing;
    }
    return slope * (target - x_lo) + static_cast<double>(y_lo);
}

}  // namespace

// Each station fills one row of layout.times values. Its brackets do not depend on time, so they
// are found once per row.
template <class T>
void interpolate_linear(const T* field, const FieldLayout& layout, const LinearAxes& axes,
                        const double* lat, const double* lon, std::size_t stations, double* out) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t s = 0; s < stations; ++s) {
        double* row = out + s * layout.times;
        const Bracket b_lat = linear_bracket(axes.lat, axes.n_lat, lat[s]);
        const Bracket b_lon = linear_bracket(axes.lon, axes.n_lon, lon[s]);
        if (b_lat.outside || b_lon.outside) {
            std::fill(row, row + layout.times, kNaN);
            continue;
        }
        // Strides are signed, so the indices are cast before multiplying; otherwise a negative
        // stride would be converted to unsigned.
        auto at = [&](std::size_t t, std::size_t i, std::size_t j) {
            return field[static_cast<std::ptrdiff_t>(t) * layout.time_stride +
                         static_cast<std::ptrdiff_t>(i) * layout.lat_stride +
                         static_cast<std::ptrdiff_t>(j) * layout.lon_stride];
        };
        for (std::size_t t = 0; t < layout.times; ++t) {
            double along_lat[2];
            const std::size_t columns[2] = {b_lon.lo, b_lon.hi};
            for (int c = 0; c < 2; ++c)
                along_lat[c] =
                    interpolate<T>(at(t, b_lat.lo, columns[c]), at(t, b_lat.hi, columns[c]),
                                   axes.lat[b_lat.lo], axes.lat[b_lat.hi], axes.lat_single, lat[s]);
            // The intermediate values are double, hence the double instantiation for float fields
            // too. Midway in a cell with 1 and 3 at the lower longitude and 5 and 7 at the upper,
            // the first step gives 2 and 6, this one 4.
            row[t] = interpolate<double>(along_lat[0], along_lat[1], axes.lon[b_lon.lo],
                                         axes.lon[b_lon.hi], axes.lon_single, lon[s]);
        }
    }
}

template void interpolate_linear<float>(const float*, const FieldLayout&, const LinearAxes&,
                                        const double*, const double*, std::size_t, double*);
template void interpolate_linear<double>(const double*, const FieldLayout&, const LinearAxes&,
                                         const double*, const double*, std::size_t, double*);

std::size_t count_beyond_axis(const Axis& axis, const double* targets, std::size_t n) {
    const double* v = axis.values;
    const std::size_t m = axis.size;
    const double low = std::min(v[0], v[m - 1]);
    const double high = std::max(v[0], v[m - 1]);
    // On 0, 1, 3 the low step is 1 and the high step 2, so targets from -1 to 5 are not counted. A
    // single point has step 0.
    const double step_low =
        m > 1 ? std::fabs(axis.increasing ? v[1] - v[0] : v[m - 1] - v[m - 2]) : 0.0;
    const double step_high =
        m > 1 ? std::fabs(axis.increasing ? v[m - 1] - v[m - 2] : v[1] - v[0]) : 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (targets[i] < low - step_low || targets[i] > high + step_high) ++count;
    return count;
}

}  // namespace plixa::stations
