#include "station_kernels.hpp"

#include <cmath>
#include <limits>

#include "civil_time.hpp"

namespace plixa::obs_reader {

bool is_global_box(const RegionBox& box) {
    return box.max_lat - box.min_lat >= 170.0 && box.max_lon - box.min_lon >= 340.0;
}

double shift_longitude(double lon) { return lon < 0.0 ? lon + 360.0 : lon; }

LongitudeRange::LongitudeRange(double min_lon, double max_lon)
    : min_(shift_longitude(min_lon)), max_(shift_longitude(max_lon)) {
    full_circle_ = min_ == max_ || max_ - min_ >= 360.0;
    crosses_seam_ = min_ > max_;
}

bool LongitudeRange::contains(double lon) const {
    if (std::isnan(lon)) return false;
    if (full_circle_) return true;
    const double shifted = shift_longitude(lon);
    if (crosses_seam_) return shifted >= min_ || shifted <= max_;
    return shifted >= min_ && shifted <= max_;
}

StationRegion::StationRegion(const RegionBox& box)
    : min_lat_(box.min_lat), max_lat_(box.max_lat), lon_(box.min_lon, box.max_lon) {}

bool StationRegion::contains_latitude(double lat) const {
    return lat >= min_lat_ && lat <= max_lat_;  // false for NaN
}

bool StationRegion::contains(double lat, double lon) const {
    return contains_latitude(lat) && lon_.contains(lon);
}

bool any_station_inside(const StationRegion& region, const double* lat, const double* lon,
                        std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (region.contains(lat[i], lon[i])) return true;
    return false;
}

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

DateWindow date_window(std::int64_t start, std::int64_t end) {
    std::int64_t time_of_day = end % kNanosPerDay;
    if (time_of_day < 0) time_of_day += kNanosPerDay;
    std::int64_t last = end;
    if (time_of_day == 0) {
        constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
        last = end > kLatest - (kNanosPerDay - 1) ? kLatest : end + (kNanosPerDay - 1);
    }
    return {start, last};
}

std::size_t select_in_window(const std::int64_t* times, std::size_t n, const DateWindow& window,
                             bool* keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = times[i];
        const bool inside = t != kNaT && t >= window.first && t <= window.last;
        keep[i] = inside;
        kept += inside;
    }
    return kept;
}

bool all_times_identical(const std::int64_t* times, std::size_t n) {
    std::size_t i = 0;
    while (i < n && times[i] == kNaT) ++i;
    if (i == n) return false;
    const std::int64_t first = times[i];
    for (++i; i < n; ++i)
        if (times[i] != kNaT && times[i] != first) return false;
    return true;
}

double mean_step_seconds(const std::int64_t* times, std::size_t n) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (times[i] == kNaT || times[i - 1] == kNaT) continue;
        sum += static_cast<double>(times[i] - times[i - 1]) / 1e9;
        ++count;
    }
    return count == 0 ? std::nan("") : sum / static_cast<double>(count);
}

}  // namespace plixa::obs_reader
