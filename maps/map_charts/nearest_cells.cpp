/*
 * Finds the nearest grid cell for each station and returns it as an index into the flattened grid,
 * or -1 where there is none. When latitude depends only on the row and longitude only on the
 * column, which is_separable_grid tests, two independent searches on sorted axes suffice; the k-d
 * tree handles cells at arbitrary positions. Both routes put longitudes on 0 to 360, look across
 * the 0/360 seam, leave out NaN coordinates and give a NaN station -1. Nearness is measured in
 * degrees, not along the sphere.
 */
#include "nearest_cells.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "plixa/pure/geo.hpp"

namespace plixa::map_charts {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// On [0, 360).
double circle_position(double lon) {
    // fmod keeps the sign, so -10 stays -10 and becomes 350 by the added turn. A tiny negative
    // value such as -1e-20 rounds to exactly 360 in that addition, which the last line turns into
    // 0 to keep the range half open.
    double position = std::fmod(lon, 360.0);
    if (position < 0.0) position += 360.0;
    return position >= 360.0 ? 0.0 : position;
}

// Sorted values with the position each came from; NaN left out.
struct SortedAxis {
    std::vector<double> values;
    std::vector<std::int64_t> origin;
};

SortedAxis sorted_axis(const double* values, std::size_t n, bool on_circle) {
    std::vector<std::pair<double, std::int64_t>> entries;
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(values[i]))
            entries.emplace_back(on_circle ? circle_position(values[i]) : values[i],
                                 static_cast<std::int64_t>(i));
    // Pairs sort by value and then by original position, so the lowest position comes first among
    // equal values; nearest_on_axis relies on this. NaN had to be dropped before, since it has no
    // place in the ordering std::sort requires.
    std::sort(entries.begin(), entries.end());
    SortedAxis axis;
    axis.values.reserve(entries.size());
    axis.origin.reserve(entries.size());
    for (const auto& entry : entries) {
        axis.values.push_back(entry.first);
        axis.origin.push_back(entry.second);
    }
    return axis;
}

// Nearest entry of a sorted axis: the neighbours of the insertion point
// (and, on the circle, the two ends, which meet across 0/360). Of two equally
// near coordinates the larger one (in `coordinates`, the axis as given) is
// taken, as xarray's nearest selection takes it, so that a map's value at a
// station midway between cells is the station series' own; of equal
// coordinates the lower original position.
std::int64_t nearest_on_axis(const SortedAxis& axis, const double* coordinates, double target,
                             bool on_circle) {
    const std::size_t n = axis.values.size();
    if (n == 0) return -1;
    const double position = on_circle ? circle_position(target) : target;
    const auto found = std::lower_bound(axis.values.begin(), axis.values.end(), position);
    const std::size_t upper = static_cast<std::size_t>(found - axis.values.begin());
    // Room for two neighbours and two ends. On the circle with values 0, 90, 180, 270 and target
    // 350, the insertion point is past the end: 270 is 80 away, and only the added first entry, 0,
    // is found at distance 10. An entry may be listed twice without effect, as it is never better
    // than itself.
    std::size_t candidates[4];
    std::size_t count = 0;
    if (upper < n) candidates[count++] = upper;
    if (upper > 0) candidates[count++] = upper - 1;
    if (on_circle) {
        candidates[count++] = 0;
        candidates[count++] = n - 1;
    }
    double best_distance = kInf;
    std::int64_t best = -1;
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t k = candidates[c];
        const double distance = on_circle
                                    ? std::fabs(longitude_difference(position, axis.values[k]))
                                    : std::fabs(axis.values[k] - position);
        // Of equal values in the sorted axis, the first (lowest origin)
        // comes first; lower_bound finds it.
        std::size_t first = k;
        while (first > 0 && axis.values[first - 1] == axis.values[k]) --first;
        const std::int64_t origin = axis.origin[first];
        // For coordinates 10 and 20 and target 15 both distances are 5 and 20 wins. The comparison
        // uses the coordinates as given, not their circle positions: around target 0, the pair 359
        // and 1 yields 359, but -1 and 1 yields 1. Testing `best >= 0` first prevents reading
        // coordinates[-1] before anything is chosen.
        const bool better = distance < best_distance ||
                            (distance == best_distance && best >= 0 &&
                             (coordinates[origin] > coordinates[best] ||
                              (coordinates[origin] == coordinates[best] && origin < best)));
        if (better) {
            best_distance = distance;
            best = origin;
        }
    }
    return best;
}

// A k-d tree over points (lat, lon on 0..360), stored implicitly: the median
// of each range splits it, alternating the coordinate.
class KdTree {
public:
    // Each point remembers its index in the input arrays, because build reorders the points and
    // skipped NaN cells shift them.
    KdTree(const double* lat, const double* lon, std::size_t cells) {
        for (std::size_t k = 0; k < cells; ++k)
            if (!std::isnan(lat[k]) && !std::isnan(lon[k]))
                points_.push_back({lat[k], circle_position(lon[k]), static_cast<std::int64_t>(k)});
        build(0, points_.size(), 0);
    }

    bool empty() const { return points_.empty(); }

    // Nearest point to (lat, lon) in the plain plane; updates best.
    void nearest(double lat, double lon, double& best_distance, std::int64_t& best) const {
        search(0, points_.size(), 0, lat, lon, best_distance, best);
    }

private:
    // The index into `coordinate` is the splitting axis: 0 for latitude, 1 for longitude.
    struct Point {
        double coordinate[2];
        std::int64_t origin;
    };
    std::vector<Point> points_;

    // nth_element puts the median in the middle, with no larger value before it and no smaller one
    // after it on this axis. Seven points have their root at index 3, with children in 0 to 2 and
    // 4 to 6. No links are stored, so search must compute the same middle and alternate the axes
    // from the same start.
    void build(std::size_t begin, std::size_t end, int axis) {
        if (end - begin <= 1) return;
        const std::size_t middle = begin + (end - begin) / 2;
        std::nth_element(points_.begin() + static_cast<std::ptrdiff_t>(begin),
                         points_.begin() + static_cast<std::ptrdiff_t>(middle),
                         points_.begin() + static_cast<std::ptrdiff_t>(end),
                         [axis](const Point& a, const Point& b) {
                             return a.coordinate[axis] < b.coordinate[axis];
                         });
        build(begin, middle, 1 - axis);
        build(middle + 1, end, 1 - axis);
    }

    void search(std::size_t begin, std::size_t end, int axis, double lat, double lon,
                double& best_distance, std::int64_t& best) const {
        if (begin >= end) return;
        const std::size_t middle = begin + (end - begin) / 2;
        const Point& point = points_[middle];
        const double dlat = point.coordinate[0] - lat;
        const double dlon = point.coordinate[1] - lon;
        // Squared distance is enough for comparing and saves the root. A degree of longitude
        // counts as much as one of latitude.
        const double distance = dlat * dlat + dlon * dlon;
        if (distance < best_distance || (distance == best_distance && point.origin < best)) {
            best_distance = distance;
            best = point.origin;
        }
        const double query = axis == 0 ? lat : lon;
        // The half on the query's side is searched first, which tends to shrink best_distance
        // early. Points in the other half are at least |gap| away, so it can be skipped once gap
        // squared exceeds the best. Equality still descends, because an equally near point with a
        // lower origin may lie there.
        const double gap = query - point.coordinate[axis];
        const bool left_first = gap < 0.0;
        if (left_first)
            search(begin, middle, 1 - axis, lat, lon, best_distance, best);
        else
            search(middle + 1, end, 1 - axis, lat, lon, best_distance, best);
        if (gap * gap <= best_distance) {
            if (left_first)
                search(middle + 1, end, 1 - axis, lat, lon, best_distance, best);
            else
                search(begin, middle, 1 - axis, lat, lon, best_distance, best);
        }
    }
};

}  // namespace

// Each latitude is compared with the first in its row and each longitude with the one in the first
// row of its column. The comparison is exact, with no tolerance, and two NaN count as equal. An
// empty grid gives true.
bool is_separable_grid(const double* lat, const double* lon, std::size_t rows, std::size_t cols) {
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t i = 0; i < rows; ++i) {
        const double* lat_row = lat + i * cols;
        const double* lon_row = lon + i * cols;
        for (std::size_t j = 0; j < cols; ++j)
            if (!same(lat_row[j], lat_row[0]) || !same(lon_row[j], lon[j])) return false;
    }
    return true;
}

std::vector<std::int64_t> nearest_cells_separable(const double* row_lat, std::size_t rows,
                                                  const double* col_lon, std::size_t cols,
                                                  const double* station_lat,
                                                  const double* station_lon, std::size_t stations) {
    const SortedAxis lats = sorted_axis(row_lat, rows, false);
    const SortedAxis lons = sorted_axis(col_lon, cols, true);
    std::vector<std::int64_t> nearest(stations, -1);
    for (std::size_t s = 0; s < stations; ++s) {
        if (std::isnan(station_lat[s]) || std::isnan(station_lon[s])) continue;
        const std::int64_t row = nearest_on_axis(lats, row_lat, station_lat[s], false);
        const std::int64_t col = nearest_on_axis(lons, col_lon, station_lon[s], true);
        // Row and column may be chosen separately because each difference depends on one axis
        // alone. With 360 columns, row 2 and column 5 give cell 725.
        if (row >= 0 && col >= 0) nearest[s] = row * static_cast<std::int64_t>(cols) + col;
    }
    return nearest;
}

std::vector<std::int64_t> nearest_cells_tree(const double* lat, const double* lon,
                                             std::size_t cells, const double* station_lat,
                                             const double* station_lon, std::size_t stations) {
    const KdTree tree(lat, lon, cells);
    std::vector<std::int64_t> nearest(stations, -1);
    if (tree.empty()) return nearest;
    for (std::size_t s = 0; s < stations; ++s) {
        if (std::isnan(station_lat[s]) || std::isnan(station_lon[s])) continue;
        // Longitudes on the circle: the station's position and its images
        // one turn either side, against cells on 0..360.
        const double position = circle_position(station_lon[s]);
        // Shared by the three searches, so each one starts from the best found so far and prunes
        // with it.
        double best_distance = kInf;
        std::int64_t best = -1;
        // A station at 359.5 is 359.5 from a cell at 0 in the plane, but its image at -0.5 is only
        // 0.5 away. On equal distances the lowest cell index wins here, unlike the larger
        // coordinate in the axis search.
        for (double image : {position, position - 360.0, position + 360.0})
            tree.nearest(station_lat[s], image, best_distance, best);
        nearest[s] = best;
    }
    return nearest;
}

}  // namespace plixa::map_charts
