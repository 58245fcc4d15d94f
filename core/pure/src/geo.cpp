/*
 * Tests stations and grid points against latitude-longitude boxes, and measures differences,
 * extents and coverage on a circle where 0 and 360 are the same meridian. LongitudeRange maps its
 * two ends with longitude_0_360 and settles at construction whether it is the full circle, runs
 * across the seam at 0, or lies between its ends. Tests of one point and of whole arrays then
 * choose their comparison from those flags, with the full circle first. StationRegion adds a
 * latitude band and hands arrays to loops that have no branch per station.
 */
#include "plixa/pure/geo.hpp"

#include <algorithm>
#include <cmath>

#include "plixa/pure/vector_clones.hpp"

namespace plixa {

// Signed, from `from` to `to`, positive eastwards. From 10 to 350 the plain difference is 340;
// fmod(520, 360) is 160, and taking off 180 gives -20.
double longitude_difference(double from, double to) {
    // The plain difference where it is already the short way round: exact,
    // so that a distance equal to a radius stays equal to it.
    const double plain = to - from;
    if (plain >= -180.0 && plain <= 180.0) return plain;
    const double d = std::fmod(plain + 180.0, 360.0);
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by a turn
    // first. From 350 to 10: -340 + 180 = -160, lifted to 200, gives 20.
    return (d < 0.0 ? d + 360.0 : d) - 180.0;
}

// Unsigned and between 0 and 180, whatever number of turns lies between the inputs. 350 and 10
// differ by 340, which becomes 20. A difference of 180 or less is returned without passing through
// fmod.
double longitude_distance(double a, double b) {
    double distance = std::fabs(a - b);
    if (distance > 180.0) {
        distance = std::fmod(distance, 360.0);
        if (distance > 180.0) distance = 360.0 - distance;
    }
    return distance;
}

// Infinities fail as well as NaN. The longitude bound is loose and admits values many turns away
// from the usual ranges.
bool is_placeable_position(double lat, double lon) {
    return std::fabs(lat) <= 90.0 && std::fabs(lon) <= 1e6;  // false for NaN
}

// Moves a longitude by one turn at most. On a grid from 0 to 359, -10 becomes 350; on one from
// -180 to 179, 190 becomes -170. A grid from -30 to 329 fits neither case and leaves the value as
// it is. The first test wins for a grid such as 0 to 90, which satisfies both.
double longitude_in_grid_convention(double lon, double grid_min, double grid_max) {
    if (grid_min >= 0.0) return lon < 0.0 ? lon + 360.0 : lon;
    if (grid_max <= 180.0) return lon > 180.0 ? lon - 360.0 : lon;
    return lon;
}

// The spans are plain differences, so a box whose min_lon is larger than its max_lon has a
// negative span and does not count as global.
bool is_global_box(const RegionBox& box) {
    return box.max_lat - box.min_lat >= 170.0 && box.max_lon - box.min_lon >= 340.0;
}

// Elements 0 and 1 pass through untouched; 2 and 3 are the western and eastern longitudes. Bounds
// of -10 and 20 become 350 and 20, so the result can have its west above its east.
std::array<double, 4> bounds_on_0_360(std::array<double, 4> bounds) {
    // Taken apart from the rest because shifting -180 alone would give 180 to 180, a range of no
    // width instead of the whole circle.
    if (bounds[2] == -180.0 && bounds[3] == 180.0) return {bounds[0], bounds[1], 0.0, 360.0};
    if (bounds[2] < 0) bounds[2] += 360.0;
    if (bounds[3] < 0) bounds[3] += 360.0;
    return bounds;
}

LongitudeRange::LongitudeRange(double min_lon, double max_lon)
    : min_(longitude_0_360(min_lon)), max_(longitude_0_360(max_lon)) {
    // Ends that coincide after the mapping mean the whole circle, not a single meridian.
    full_circle_ = min_ == max_ || max_ - min_ >= 360.0;
    // A range from 350 to 10 crosses the seam and is then the union of two pieces, 350 and up or
    // 10 and down.
    crosses_seam_ = min_ > max_;
}

bool LongitudeRange::contains(double lon) const {
    // Needed ahead of the full-circle answer, which would otherwise accept a missing longitude.
    if (std::isnan(lon)) return false;
    if (full_circle_) return true;
    const double shifted = longitude_0_360(lon);
    if (crosses_seam_) return shifted >= min_ || shifted <= max_;
    return shifted >= min_ && shifted <= max_;
}

// The latitude limits are kept as given, so min_lat above max_lat makes a region that contains
// nothing. Only longitudes wrap.
StationRegion::StationRegion(const RegionBox& box)
    : min_lat_(box.min_lat), max_lat_(box.max_lat), lon_(box.min_lon, box.max_lon) {}

bool StationRegion::contains_latitude(double lat) const {
    return lat >= min_lat_ && lat <= max_lat_;  // false for NaN
}

bool StationRegion::contains(double lat, double lon) const {
    return contains_latitude(lat) && lon_.contains(lon);
}

namespace {

// Written without a branch, so the loops over stations vectorise.
inline double shifted(double lon) { return lon + 360.0 * static_cast<double>(lon < 0.0); }

// Whether any of the stations is inside; each block is tested without a
// branch per station (so the loop vectorises) and the search stops at the
// first block holding one.
template <class LongitudeTest>
inline __attribute__((always_inline)) bool any_station_passes(double min_lat, double max_lat,
                                                              const double* __restrict lat,
                                                              const double* __restrict lon,
                                                              std::size_t n,
                                                              LongitudeTest lon_inside) {
    // The block size trades the two costs: a larger block does more work after a hit, a smaller
    // one tests `found` more often.
    constexpr std::size_t kBlock = 512;
    for (std::size_t start = 0; start < n; start += kBlock) {
        // Comparing n - start with the block size finds the short last block without adding past
        // n. With n = 1000 the blocks are 0 to 512 and 512 to 1000.
        const std::size_t stop = n - start < kBlock ? n : start + kBlock;
        unsigned found = 0;
        // Bitwise operators on 0 and 1 evaluate all three tests for each station; && would bring
        // back a branch.
        for (std::size_t i = start; i < stop; ++i)
            found |= (lat[i] >= min_lat) & (lat[i] <= max_lat) & lon_inside(lon[i]);
        if (found) return true;
    }
    return false;
}

// Comparisons with NaN are false, so missing coordinates are never inside.
PLIXA_VECTOR_CLONES
bool any_inside_full_circle(double min_lat, double max_lat, const double* lat, const double* lon,
                            std::size_t n) {
    // x == x is false only for NaN, so on the full circle any longitude that is present passes and
    // the latitude band decides.
    return any_station_passes(min_lat, max_lat, lat, lon, n,
                              [](double x) -> unsigned { return x == x; });
}

PLIXA_VECTOR_CLONES
bool any_inside_across_seam(double min_lat, double max_lat, double lo, double hi, const double* lat,
                            const double* lon, std::size_t n) {
    // `lo` is above `hi` here, so the two pieces are joined with "or". With 350 and 10, a station
    // at -5 is shifted to 355 and passes the first comparison.
    return any_station_passes(min_lat, max_lat, lat, lon, n, [lo, hi](double x) -> unsigned {
        return (shifted(x) >= lo) | (shifted(x) <= hi);
    });
}

PLIXA_VECTOR_CLONES
bool any_inside_between(double min_lat, double max_lat, double lo, double hi, const double* lat,
                        const double* lon, std::size_t n) {
    // `shifted` adds one turn to negative longitudes and no more, so values below -360 stay
    // negative and values of 360 or more are compared as they are.
    return any_station_passes(min_lat, max_lat, lat, lon, n, [lo, hi](double x) -> unsigned {
        return (shifted(x) >= lo) & (shifted(x) <= hi);
    });
}

// inside[i] = station i passes, each station without a branch; the number
// that pass.
template <class LongitudeTest>
inline __attribute__((always_inline)) std::size_t mark_stations(
    double min_lat, double max_lat, const double* __restrict lat, const double* __restrict lon,
    std::size_t n, bool* __restrict inside, LongitudeTest lon_inside) {
    // `inside` needs room for n flags and must not overlap the coordinates, as __restrict promises
    // the compiler. There is no early stop, since each flag has to be written.
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned passes = (lat[i] >= min_lat) & (lat[i] <= max_lat) & lon_inside(lon[i]);
        inside[i] = passes;
        count += passes;
    }
    return count;
}

PLIXA_VECTOR_CLONES
std::size_t mark_inside_full_circle(double min_lat, double max_lat, const double* lat,
                                    const double* lon, std::size_t n, bool* inside) {
    return mark_stations(min_lat, max_lat, lat, lon, n, inside,
                         [](double x) -> unsigned { return x == x; });
}

PLIXA_VECTOR_CLONES
std::size_t mark_inside_across_seam(double min_lat, double max_lat, double lo, double hi,
                                    const double* lat, const double* lon, std::size_t n,
                                    bool* inside) {
    return mark_stations(min_lat, max_lat, lat, lon, n, inside, [lo, hi](double x) -> unsigned {
        return (shifted(x) >= lo) | (shifted(x) <= hi);
    });
}

PLIXA_VECTOR_CLONES
std::size_t mark_inside_between(double min_lat, double max_lat, double lo, double hi,
                                const double* lat, const double* lon, std::size_t n, bool* inside) {
    return mark_stations(min_lat, max_lat, lat, lon, n, inside, [lo, hi](double x) -> unsigned {
        return (shifted(x) >= lo) & (shifted(x) <= hi);
    });
}

}  // namespace

bool LongitudeRange::any_inside(double min_lat, double max_lat, const double* lat,
                                const double* lon, std::size_t n) const {
    // The full circle has to be asked first: with min_ equal to max_ the last case would accept
    // only that one longitude. The same order holds in mark_inside.
    if (full_circle_) return any_inside_full_circle(min_lat, max_lat, lat, lon, n);
    if (crosses_seam_) return any_inside_across_seam(min_lat, max_lat, min_, max_, lat, lon, n);
    return any_inside_between(min_lat, max_lat, min_, max_, lat, lon, n);
}

bool StationRegion::any_inside(const double* lat, const double* lon, std::size_t n) const {
    return lon_.any_inside(min_lat_, max_lat_, lat, lon, n);
}

// Overwrites all n flags, also those of stations outside, and returns how many are true, so the
// caller need not clear the array.
std::size_t StationRegion::mark_inside(const double* lat, const double* lon, std::size_t n,
                                       bool* inside) const {
    if (lon_.full_circle()) return mark_inside_full_circle(min_lat_, max_lat_, lat, lon, n, inside);
    if (lon_.crosses_zero_meridian())
        return mark_inside_across_seam(min_lat_, max_lat_, lon_.min(), lon_.max(), lat, lon, n,
                                       inside);
    return mark_inside_between(min_lat_, max_lat_, lon_.min(), lon_.max(), lat, lon, n, inside);
}

bool any_station_inside(const StationRegion& region, const double* lat, const double* lon,
                        std::size_t n) {
    return region.any_inside(lat, lon, n);
}

// A grid is the product of its axes, so some point is inside exactly when some latitude passes and
// some longitude passes. That takes at most n_lat + n_lon tests instead of their product, and an
// empty axis gives false.
bool any_grid_point_inside(const StationRegion& region, const double* lat, std::size_t n_lat,
                           const double* lon, std::size_t n_lon) {
    bool lat_inside = false;
    for (std::size_t i = 0; i < n_lat && !lat_inside; ++i)
        lat_inside = region.contains_latitude(lat[i]);
    if (!lat_inside) return false;
    for (std::size_t i = 0; i < n_lon; ++i)
        if (region.contains_longitude(lon[i])) return true;
    return false;
}

// Returns indices into `longitudes`, not values, for the western and eastern ends of the shortest
// arc holding the stations. The list must have at least one value and no NaN, which would break
// the ordering the sort relies on.
LongitudeExtent longitude_extent(const std::vector<double>& longitudes) {
    std::vector<std::size_t> order(longitudes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stability keeps equal longitudes in input order, so the front of a run of equals is the one
    // that came first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return longitudes[a] < longitudes[b]; });
    // The first of equal values, at either end.
    std::size_t last = order.size() - 1;
    while (last > 0 && longitudes[order[last - 1]] == longitudes[order[last]]) --last;
    const LongitudeExtent plain{order.front(), order[last]};
    const double span = longitudes[plain.max] - longitudes[plain.min];
    // With a span of a full turn or more the closing gap is zero or negative, and any inner gap
    // would wrongly beat it.
    if (span >= 360.0) return plain;
    // The gap that closes the circle, from the largest longitude round to the
    // smallest; a strictly wider inner gap means the stations straddle 0.
    double widest = 360.0 - span;
    // 0 stands for "the closing gap is widest", which is free to use because inner gaps start at
    // index 1.
    std::size_t after_gap = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        const double gap = longitudes[order[i]] - longitudes[order[i - 1]];
        // For 350, 10, 355 the sorted values are 10, 350, 355. The closing gap is 360 - 345 = 15
        // and the inner gap of 340 beats it, so the extent runs from 350 to 10.
        if (gap > widest) {
            widest = gap;
            after_gap = i;
        }
    }
    if (after_gap == 0) return plain;
    std::size_t before_gap = after_gap - 1;
    while (before_gap > 0 && longitudes[order[before_gap - 1]] == longitudes[order[before_gap]])
        --before_gap;
    return {order[after_gap], order[before_gap]};
}

// Finds where a set of longitudes starts and whether it goes round the whole circle, from the gaps
// between neighbours. Order and duplicates in the input do not matter, and NaN is left out.
LongitudeCoverage longitude_coverage(const double* lons, std::size_t n) {
    std::vector<double> circle;
    circle.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(lons[i])) continue;
        double lon = std::fmod(lons[i], 360.0);
        if (lon < 0.0) lon += 360.0;
        circle.push_back(lon);
    }
    std::sort(circle.begin(), circle.end());
    // Duplicates would add gaps of 0 and pull the median step down, as on a two-dimensional grid
    // that repeats its longitudes in each row.
    circle.erase(std::unique(circle.begin(), circle.end()), circle.end());
    LongitudeCoverage coverage;
    if (circle.size() < 2) {
        if (!circle.empty()) coverage.start = circle.front();
        return coverage;
    }
    // gaps[i]: from circle[i] to the next one round the circle.
    std::vector<double> gaps(circle.size());
    for (std::size_t i = 0; i + 1 < circle.size(); ++i) gaps[i] = circle[i + 1] - circle[i];
    gaps.back() = circle.front() + 360.0 - circle.back();
    std::vector<double> sorted(gaps);
    // The median stands for the usual spacing, because the one wide gap of a regional grid hardly
    // moves it. nth_element reorders its input, hence the copy: `gaps` must keep its positions.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double step = sorted[sorted.size() / 2];
    const std::size_t widest =
        static_cast<std::size_t>(std::max_element(gaps.begin(), gaps.end()) - gaps.begin());
    // A step's rounding (float coordinates) is not a gap.
    coverage.global = gaps[widest] <= 2.0 * step * (1.0 + 1e-6);
    if (coverage.global) return coverage;
    // If the last gap is the widest, the empty stretch contains the seam and the data start at the
    // smallest value. Otherwise they start just after the gap: 0, 5, 350, 355 has its gap of 345
    // after 5, so the start is 350 and the data cross zero.
    const bool across_seam = widest == gaps.size() - 1;
    coverage.crosses_zero = !across_seam;
    coverage.start = across_seam ? circle.front() : circle[widest + 1];
    return coverage;
}

// Descending axes pass as well, since the step keeps its sign. An axis that jumps from 355 to 0
// fails: its values are compared as they stand, without wrapping.
bool evenly_spaced(const double* lons, std::size_t n) {
    if (n < 2) return false;
    const double step = lons[1] - lons[0];
    // A NaN step passes the comparison with zero, so it needs its own test.
    if (!(step != 0.0) || std::isnan(step)) return false;
    const double slack = std::fabs(step) * 1e-6;
    // Each difference is held against the first step, not the previous one, so a slow drift in
    // spacing is caught. A step of 0.25 allows 2.5e-7 either way.
    for (std::size_t i = 1; i < n; ++i) {
        const double d = lons[i] - lons[i - 1];
        if (std::isnan(d) || std::fabs(d - step) > slack) return false;
    }
    return true;
}

}  // namespace plixa
