#include "station_windows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "plixa/pure/geo.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::processing {
namespace {

// Candidate cells are searched with this much slack and then tested exactly,
// so the rounding of a subtraction never decides which cell is found.
constexpr double kSlack = 1e-7;

// Longitude axes reaching further round the circle than this many turns are
// searched cell by cell.
constexpr double kMaxTurns = 4.0;

// The first index in [0, n) for which `before(i)` is false, `before` being
// true on a prefix of the indices.
template <class Before>
std::size_t first_not(std::size_t n, Before before) {
    std::size_t low = 0, high = n;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (before(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The indices whose offset values[i] - centre lies in [low, high]; the
// offsets of an ordered axis are ordered alike.
IndexRange offsets_between(const double* values, std::size_t n, AxisOrder order, double centre,
                           double low, double high) {
    auto offset = [&](std::size_t i) { return values[i] - centre; };
    IndexRange range;
    if (order == AxisOrder::ascending) {
        range.begin = first_not(n, [&](std::size_t i) { return offset(i) < low; });
        range.end = first_not(n, [&](std::size_t i) { return offset(i) <= high; });
    } else {
        range.begin = first_not(n, [&](std::size_t i) { return offset(i) > high; });
        range.end = first_not(n, [&](std::size_t i) { return offset(i) >= low; });
    }
    if (range.end < range.begin) range.end = range.begin;
    return range;
}

// `range` without the cells at either end that fail the exact test; inside
// a candidate range the cells that pass are contiguous.
template <class Inside>
IndexRange trimmed(IndexRange range, Inside inside) {
    while (range.begin < range.end && !inside(range.begin)) ++range.begin;
    while (range.end > range.begin && !inside(range.end - 1)) --range.end;
    return range;
}

bool usable(std::size_t n, AxisOrder order, double centre, double radius) {
    return n > 0 && order != AxisOrder::unordered && !std::isnan(centre) && radius >= 0.0;
}

template <class T>
inline T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

}  // namespace

AxisOrder axis_order(const double* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::isnan(values[i])) return AxisOrder::unordered;
    bool ascending = true, descending = true;
    for (std::size_t i = 1; i < n; ++i) {
        ascending = ascending && values[i - 1] <= values[i];
        descending = descending && values[i - 1] >= values[i];
    }
    if (ascending) return AxisOrder::ascending;
    return descending ? AxisOrder::descending : AxisOrder::unordered;
}

std::size_t AxisWindow::cells() const {
    std::size_t total = 0;
    for (const IndexRange& range : ranges) total += range.size();
    return total;
}

AxisWindow latitude_window(const double* values, std::size_t n, AxisOrder order, double centre,
                           double radius) {
    AxisWindow window;
    if (!usable(n, order, centre, radius)) return window;
    IndexRange range = offsets_between(values, n, order, centre, -radius - kSlack, radius + kSlack);
    range = trimmed(range, [&](std::size_t i) { return std::fabs(values[i] - centre) <= radius; });
    if (range.size()) window.ranges.push_back(range);
    return window;
}

AxisWindow longitude_window(const double* values, std::size_t n, AxisOrder order, double centre,
                            double radius) {
    AxisWindow window;
    if (!usable(n, order, centre, radius) || !std::isfinite(centre)) return window;
    if (radius >= 180.0) {  // every longitude is within 180 degrees
        window.ranges.push_back({0, n});
        return window;
    }
    // A centre whole turns away is brought near the axis first (fmod is
    // exact); centres within one turn keep their plain differences.
    if (std::fabs(centre) > 360.0) centre = std::fmod(centre, 360.0);
    auto inside = [&](std::size_t i) { return longitude_distance(values[i], centre) <= radius; };
    // The window is |offset - 360 k| <= radius for whole turns k; only the
    // turns that the axis reaches are searched.
    const double first = values[0] - centre, last = values[n - 1] - centre;
    const double lowest = std::min(first, last), highest = std::max(first, last);
    const double k_low = std::ceil((lowest - radius - kSlack) / 360.0);
    const double k_high = std::floor((highest + radius + kSlack) / 360.0);
    if (!(k_high - k_low <= kMaxTurns)) {
        // An axis of many turns, or with infinite ends: one pass over it.
        for (std::size_t i = 0; i < n; ++i) {
            if (!inside(i)) continue;
            if (!window.ranges.empty() && window.ranges.back().end == i)
                ++window.ranges.back().end;
            else
                window.ranges.push_back({i, i + 1});
        }
        return window;
    }
    for (double k = k_low; k <= k_high; ++k) {
        IndexRange range = offsets_between(values, n, order, centre, 360.0 * k - radius - kSlack,
                                           360.0 * k + radius + kSlack);
        range = trimmed(range, inside);
        if (range.size()) window.ranges.push_back(range);
    }
    std::sort(window.ranges.begin(), window.ranges.end(),
              [](const IndexRange& a, const IndexRange& b) { return a.begin < b.begin; });
    return window;
}

template <class T>
WindowMean window_mean(const T* values, const GridLayout& layout, const AxisWindow& lat,
                       const AxisWindow& lon) {
    const char* base = reinterpret_cast<const char*>(values);
    const std::size_t dims = layout.outer_shape.size();
    std::size_t outer = 1;
    for (std::int64_t extent : layout.outer_shape) outer *= static_cast<std::size_t>(extent);
    std::vector<std::int64_t> index(dims, 0);
    std::int64_t offset = 0;
    CompensatedSum sum;
    std::size_t valid = 0;
    for (std::size_t o = 0; o < outer; ++o) {
        for (const IndexRange& rows : lat.ranges)
            for (std::size_t i = rows.begin; i < rows.end; ++i) {
                const char* row = base + offset + static_cast<std::int64_t>(i) * layout.lat_stride;
                for (const IndexRange& columns : lon.ranges)
                    for (std::size_t j = columns.begin; j < columns.end; ++j) {
                        const double value = static_cast<double>(
                            load<T>(row + static_cast<std::int64_t>(j) * layout.lon_stride));
                        if (!std::isnan(value)) {
                            sum.add(value);
                            ++valid;
                        }
                    }
            }
        // The next position of the other axes, the last one fastest.
        for (std::size_t d = dims; d-- > 0;) {
            offset += layout.outer_strides[d];
            if (++index[d] < layout.outer_shape[d]) break;
            offset -= layout.outer_shape[d] * layout.outer_strides[d];
            index[d] = 0;
        }
    }
    const double mean =
        valid ? sum.value() / static_cast<double>(valid) : std::numeric_limits<double>::quiet_NaN();
    return {mean, valid};
}

template <class T>
WindowMean buffer_mean(const T* values, std::size_t n) {
    CompensatedSum sum;
    std::size_t valid = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(values[i]);
        if (!std::isnan(value)) {
            sum.add(value);
            ++valid;
        }
    }
    const double mean =
        valid ? sum.value() / static_cast<double>(valid) : std::numeric_limits<double>::quiet_NaN();
    return {mean, valid};
}

void mark_within(const double* values, std::size_t n, double centre, double radius,
                 bool round_the_circle, bool* inside) {
    if (round_the_circle) {
        for (std::size_t i = 0; i < n; ++i)
            inside[i] = longitude_distance(values[i], centre) <= radius;
    } else {
        for (std::size_t i = 0; i < n; ++i) inside[i] = std::fabs(values[i] - centre) <= radius;
    }
}

template WindowMean window_mean<float>(const float*, const GridLayout&, const AxisWindow&,
                                       const AxisWindow&);
template WindowMean window_mean<double>(const double*, const GridLayout&, const AxisWindow&,
                                        const AxisWindow&);
template WindowMean buffer_mean<float>(const float*, std::size_t);
template WindowMean buffer_mean<double>(const double*, std::size_t);

}  // namespace plixa::processing
