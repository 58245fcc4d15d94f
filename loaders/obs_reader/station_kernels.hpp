// The per-element work of observation loading, over plain buffers: the
// region test over stations, the date window over table rows, the check
// that decoded times are not all one instant, and the mean time step.
// Pure C++ (no Python): callers run these with the GIL released.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plixa::obs_reader {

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

// The longitude rule both loaders share: negative bounds and negative
// station longitudes move up by 360. A box whose longitudes then span the
// full circle (span 360, or equal bounds such as -180..180) accepts every
// longitude; a minimum above the maximum crosses the 0/360 seam.
class LongitudeRange {
public:
    LongitudeRange(double min_lon, double max_lon);
    bool contains(double lon) const;  // NaN: never
    bool full_circle() const { return full_circle_; }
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

double shift_longitude(double lon);  // +360 when negative

class StationRegion {
public:
    explicit StationRegion(const RegionBox& box);
    bool contains(double lat, double lon) const;
    bool contains_latitude(double lat) const;
    bool contains_longitude(double lon) const { return lon_.contains(lon); }
    bool any_inside(const double* lat, const double* lon, std::size_t n) const;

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

// The rows kept by a date window, both ends inclusive, in nanoseconds.
struct DateWindow {
    std::int64_t first;
    std::int64_t last;
};

// A window from `start` to `end`: an end at midnight covers that whole day
// (up to the next midnight, exclusive); an end with a time of day stops at
// that instant, inclusive.
DateWindow date_window(std::int64_t start, std::int64_t end);

// keep[i] = times[i] lies in the window (missing times never do); returns
// the number of rows kept.
std::size_t select_in_window(const std::int64_t* times, std::size_t n, const DateWindow& window,
                             bool* keep);

// Whether the valid (non-missing) times are all one instant, with at least
// one valid time: the earliest equals the latest. Stops at the first
// difference.
bool all_times_identical(const std::int64_t* times, std::size_t n);

// Whether every value is a whole number that int64 holds exactly (|v| <
// 2^53): stored times that netCDF4 converts faster as integers, to the
// same dates.
bool all_whole_numbers(const double* values, std::size_t n);

// Mean of the differences between consecutive times in seconds, over the
// pairs where both are present; NaN when there is no such pair.
double mean_step_seconds(const std::int64_t* times, std::size_t n);

}  // namespace plixa::obs_reader
