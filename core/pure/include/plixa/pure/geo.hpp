// Longitudes and region boxes: the one set of rules every module applies.
//
// Longitudes are compared on 0..360: a negative longitude (of a station, a
// grid or a box bound) moves up by 360. A box whose longitudes then span the
// full circle (span 360, or equal bounds such as -180..180) holds every
// longitude; a minimum above the maximum runs across the zero meridian
// (350..40 holds 355 and 10). Pure C++ (no Python).
#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace plixa {

// lon + 360 when negative (NaN stays NaN).
inline double longitude_0_360(double lon) { return lon < 0.0 ? lon + 360.0 : lon; }

// `to - from` the shorter way round the circle, east positive: the plain
// difference (exactly) when it lies within [-180, 180], else wrapped to
// [-180, 180). NaN when either is NaN.
double longitude_difference(double from, double to);

// How far apart two longitudes are the shorter way round the circle, in
// [0, 180]: the plain difference |a - b|, exactly as subtracted, when it is
// at most 180 degrees, else what is left of the circle (359.9 and 0.0 are
// 0.1 apart). NaN when either is NaN. Use it where a window |a - b| <= r must
// keep its ends exact.
double longitude_distance(double a, double b);

// `lon` in the convention of a grid whose longitudes run from `grid_min` to
// `grid_max`: on 0..360 when the grid has no negative longitude (-5 is 355),
// on -180..180 when the grid stays at or below 180 (355 is -5), unchanged
// otherwise.
double longitude_in_grid_convention(double lon, double grid_min, double grid_max);

// Whether a station at (lat, lon) can be placed on a grid at all: finite,
// the latitude within -90..90 and the longitude within -1e6..1e6 (fill values
// such as 1e20 or 9.97e36 are not positions).
bool is_placeable_position(double lat, double lon);

// A region box as callers give it: latitudes, then longitudes in degrees
// (either -180..180 or 0..360).
struct RegionBox {
    double min_lat;
    double max_lat;
    double min_lon;
    double max_lon;
};

// A box this wide in both directions covers the globe: nothing is tested.
bool is_global_box(const RegionBox& box);

// A region's bounds (min_lat, max_lat, min_lon, max_lon on -180..180) on
// 0..360: negative longitude bounds move up by 360, and a box spanning the
// whole circle (-180..180, which would collapse to a zero-width box under
// the shift) becomes 0..360.
std::array<double, 4> bounds_on_0_360(std::array<double, 4> bounds);

class LongitudeRange {
public:
    LongitudeRange(double min_lon, double max_lon);
    bool contains(double lon) const;  // NaN: never
    bool full_circle() const { return full_circle_; }
    bool crosses_zero_meridian() const { return crosses_seam_; }
    double min() const { return min_; }  // on 0..360
    double max() const { return max_; }
    // Whether any station (lat[i], lon[i]) with min_lat <= lat <= max_lat
    // has its longitude in the range.
    bool any_inside(double min_lat, double max_lat, const double* lat, const double* lon,
                    std::size_t n) const;

private:
    double min_;
    double max_;
    bool full_circle_;
    bool crosses_seam_;
};

// The station-in-region test: latitude within the box (ends included),
// longitude in its LongitudeRange. Missing coordinates (NaN) are never
// inside.
class StationRegion {
public:
    explicit StationRegion(const RegionBox& box);
    bool contains(double lat, double lon) const;
    bool contains_latitude(double lat) const;
    bool contains_longitude(double lon) const { return lon_.contains(lon); }
    bool any_inside(const double* lat, const double* lon, std::size_t n) const;
    // inside[i] = station (lat[i], lon[i]) is inside; returns how many are.
    std::size_t mark_inside(const double* lat, const double* lon, std::size_t n,
                            bool* inside) const;
    const LongitudeRange& longitudes() const { return lon_; }

private:
    double min_lat_;
    double max_lat_;
    LongitudeRange lon_;
};

// Whether any station (lat[i], lon[i]) lies inside.
bool any_station_inside(const StationRegion& region, const double* lat, const double* lon,
                        std::size_t n);

// Whether any point of the grid of the latitudes x the longitudes lies
// inside (coordinates given as separate axes of different lengths).
bool any_grid_point_inside(const StationRegion& region, const double* lat, std::size_t n_lat,
                           const double* lon, std::size_t n_lon);

// Where the longitude extent of a set of stations begins and ends: indices
// into the longitudes given (which hold no NaN and at least one value).
struct LongitudeExtent {
    std::size_t min;
    std::size_t max;
};

// The smallest and largest longitude (degrees), unless the stations sit on
// both sides of the zero meridian, that is the widest gap between
// neighbouring longitudes lies inside the range rather than across 360/0:
// then the box runs from the longitude after that gap (`min`) round to the
// one before it (`max`), so `min` is above `max`, as region boxes across the
// zero meridian are written. Of equal values the first given is taken;
// values spanning 360 degrees or more give the plain extent.
LongitudeExtent longitude_extent(const std::vector<double>& longitudes);

// How the longitudes of a grid (degrees, in any order and either convention;
// NaN ignored) cover the circle. The grid step is the median gap between
// neighbouring longitudes on the circle; the grid is global when no gap,
// the one across 360/0 included, is wider than two grid steps. A regional
// grid begins after its widest gap: `start` is the longitude there, on
// 0..360, and `crosses_zero` says the grid runs on across 0 (its widest gap
// lies inside 0..360, not across 360/0: 345..359 and 0..45 begin at 345).
// Fewer than two distinct longitudes: regional, beginning at the one there
// is (0 without any).
struct LongitudeCoverage {
    bool global = false;
    bool crosses_zero = false;
    double start = 0.0;
};
LongitudeCoverage longitude_coverage(const double* lons, std::size_t n);

// Whether the longitudes, as stored, run in one direction in equal steps
// (each within a millionth of the first step): an axis a cyclic column can
// continue. Fewer than two longitudes, or a NaN: false.
bool evenly_spaced(const double* lons, std::size_t n);

}  // namespace plixa
