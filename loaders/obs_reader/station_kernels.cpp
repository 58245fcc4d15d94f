/*
 * Runs the numeric tests of observation loading over plain arrays: region, date window and time
 * checks. A StationRegion pairs latitude bounds with a LongitudeRange, which classifies its bounds
 * once on construction and then picks one of three loops for a whole array. The hot loops use
 * bitwise operators instead of branches so that they vectorise, and the searches among them stop
 * only at block ends. Nothing here keeps state between calls, and missing values (NaN or kNaT)
 * never count as inside.
 */
#include "station_kernels.hpp"

#include <cmath>
#include <limits>

#include "civil_time.hpp"

// The buffer loops below are built twice, for AVX2 and for any x86-64, and
// the loader picks the one the processor runs (64-bit integer compares have
// no SSE2 form, so the baseline build compares one element at a time).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PLIXA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PLIXA_VECTOR_CLONES
#endif

namespace plixa::obs_reader {

// Both spans must be wide enough: -85..85 by -170..170 gives 170 and 340 and counts as global,
// while -90..90 by 0..180 does not. A box written across the seam, such as 350..10, has a negative
// span and is not global.
bool is_global_box(const RegionBox& box) {
    return box.max_lat - box.min_lat >= 170.0 && box.max_lon - box.min_lon >= 340.0;
}

double shift_longitude(double lon) {
    return lon < 0.0 ? lon + 360.0 : lon;
}

LongitudeRange::LongitudeRange(double min_lon, double max_lon)
    : min_(shift_longitude(min_lon)), max_(shift_longitude(max_lon)) {
    // Judged on the shifted bounds. -180..180 becomes 180..180, equal, so a full circle; 0..360
    // spans 360, also full; -10..20 becomes 350..20 and crosses the seam.
    full_circle_ = min_ == max_ || max_ - min_ >= 360.0;
    crosses_seam_ = min_ > max_;
}

bool LongitudeRange::contains(double lon) const {
    // Needed before the full-circle test, which would otherwise accept a missing longitude.
    if (std::isnan(lon)) return false;
    if (full_circle_) return true;
    const double shifted = shift_longitude(lon);
    // Across the seam the range is two arcs, so either test is enough: for 350..20, 355 passes the
    // first, 5 the second, and 180 neither.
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

namespace {

// Whether any of the stations is inside; each block is tested without a
// branch per station (so the loop vectorises) and the search stops at the
// first block holding one.
template <class LongitudeTest>
inline __attribute__((always_inline)) bool any_station_passes(double min_lat, double max_lat,
                                                              const double* __restrict lat,
                                                              const double* __restrict lon,
                                                              std::size_t n,
                                                              LongitudeTest lon_inside) {
    constexpr std::size_t kBlock = 512;
    for (std::size_t start = 0; start < n; start += kBlock) {
        // Comparing n - start avoids adding past the end: 1300 stations give blocks of 512, 512
        // and 276.
        const std::size_t stop = n - start < kBlock ? n : start + kBlock;
        unsigned found = 0;
        for (std::size_t i = start; i < stop; ++i)
            found |= (lat[i] >= min_lat) & (lat[i] <= max_lat) & lon_inside(lon[i]);
        if (found) return true;
    }
    return false;
}

// Written without a branch, so the loops over stations vectorise.
inline double shifted(double lon) {
    // Must agree with shift_longitude, or the array loops and contains would differ: -10 gives -10
    // + 360 * 1 = 350, 20 stays 20, and NaN stays NaN.
    return lon + 360.0 * static_cast<double>(lon < 0.0);
}

// Comparisons with NaN are false, so missing coordinates are never inside.
PLIXA_VECTOR_CLONES
bool any_inside_full_circle(double min_lat, double max_lat, const double* lat, const double* lon,
                            std::size_t n) {
    // A full circle accepts any longitude except NaN, the one value not equal to itself.
    return any_station_passes(min_lat, max_lat, lat, lon, n,
                              [](double x) -> unsigned { return x == x; });
}

PLIXA_VECTOR_CLONES
bool any_inside_across_seam(double min_lat, double max_lat, double lo, double hi, const double* lat,
                            const double* lon, std::size_t n) {
    return any_station_passes(min_lat, max_lat, lat, lon, n, [lo, hi](double x) -> unsigned {
        return (shifted(x) >= lo) | (shifted(x) <= hi);
    });
}

PLIXA_VECTOR_CLONES
bool any_inside_between(double min_lat, double max_lat, double lo, double hi, const double* lat,
                        const double* lon, std::size_t n) {
    return any_station_passes(min_lat, max_lat, lat, lon, n, [lo, hi](double x) -> unsigned {
        return (shifted(x) >= lo) & (shifted(x) <= hi);
    });
}

}  // namespace

bool any_station_inside(const StationRegion& region, const double* lat, const double* lon,
                        std::size_t n) {
    return region.any_inside(lat, lon, n);
}

bool StationRegion::any_inside(const double* lat, const double* lon, std::size_t n) const {
    return lon_.any_inside(min_lat_, max_lat_, lat, lon, n);
}

bool LongitudeRange::any_inside(double min_lat, double max_lat, const double* lat,
                                const double* lon, std::size_t n) const {
    // The kind of range is chosen once per call, not per station, with the same cases as contains.
    // A change to one needs the same change in the other.
    if (full_circle_) return any_inside_full_circle(min_lat, max_lat, lat, lon, n);
    if (crosses_seam_) return any_inside_across_seam(min_lat, max_lat, min_, max_, lat, lon, n);
    return any_inside_between(min_lat, max_lat, min_, max_, lat, lon, n);
}

bool any_grid_point_inside(const StationRegion& region, const double* lat, std::size_t n_lat,
                           const double* lon, std::size_t n_lon) {
    // On a grid every latitude meets every longitude, so one latitude inside and one longitude
    // inside prove a point inside. For 180 by 360 axes that is at most 540 tests instead of 64800.
    // An empty axis gives false.
    bool lat_inside = false;
    for (std::size_t i = 0; i < n_lat && !lat_inside; ++i)
        lat_inside = region.contains_latitude(lat[i]);
    if (!lat_inside) return false;
    for (std::size_t i = 0; i < n_lon; ++i)
        if (region.contains_longitude(lon[i])) return true;
    return false;
}

DateWindow date_window(std::int64_t start, std::int64_t end) {
    // The remainder is 0 at midnight for times before 1970 too, so the whole-day rule also holds
    // for negative values.
    std::int64_t time_of_day = end % kNanosPerDay;
    if (time_of_day < 0) time_of_day += kNanosPerDay;
    std::int64_t last = end;
    if (time_of_day == 0) {
        constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
        // Near the top of the int64 range the end is held at the largest value, since adding a day
        // would overflow. The limit is moved to the other side of the comparison so that the test
        // itself cannot overflow.
        last = end > kLatest - (kNanosPerDay - 1) ? kLatest : end + (kNanosPerDay - 1);
    }
    return {start, last};
}

PLIXA_VECTOR_CLONES
std::size_t select_in_window(const std::int64_t* __restrict times, std::size_t n,
                             const DateWindow& window, bool* __restrict keep) {
    const std::int64_t first = window.first, last = window.last;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = times[i];
        // Missing times are tested on their own, so they are dropped even if the bounds would
        // include their stored number.
        const unsigned inside = (t != kNaT) & (t >= first) & (t <= last);
        keep[i] = inside;
        kept += inside;
    }
    return kept;
}

PLIXA_VECTOR_CLONES
bool all_times_identical(const std::int64_t* times, std::size_t n) {
    std::size_t i = 0;
    while (i < n && times[i] == kNaT) ++i;
    // No valid time at all, or no times, counts as not identical. Otherwise the first valid one is
    // the reference: {NaT, 5, 5, NaT} gives true, {NaT, 5, 6} false, and a single valid time true.
    if (i == n) return false;
    const std::int64_t first = times[i];
    // Blocks without a branch per element; a difference ends the search at
    // the end of its block, which for real data is the first block.
    constexpr std::size_t kBlock = 256;
    for (std::size_t start = i + 1; start < n; start += kBlock) {
        const std::size_t count = n - start < kBlock ? n - start : kBlock;
        const std::int64_t* block = times + start;
        unsigned differs = 0;
        for (std::size_t j = 0; j < count; ++j) differs |= (block[j] != kNaT) & (block[j] != first);
        if (differs) return false;
    }
    return true;
}

PLIXA_VECTOR_CLONES
bool all_whole_numbers(const double* values, std::size_t n) {
    // From this size on, doubles no longer hold every whole number, so the limit itself is
    // excluded. An empty array leaves whole at 1 and returns true.
    constexpr double kExact = 9007199254740992.0;  // 2^53
    unsigned whole = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        // False for NaN and the infinities.
        whole &= (v == std::trunc(v)) & (v < kExact) & (v > -kExact);
    }
    return whole != 0;
}

double mean_step_seconds(const std::int64_t* times, std::size_t n) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // A missing time removes both pairs it belongs to: 0 s, NaT, 2 s, 4 s leaves only the pair
        // 2 to 4 and a mean of 2.
        if (times[i] == kNaT || times[i - 1] == kNaT) continue;
        // Subtracted as integers before conversion, because a present-day nanosecond count is too
        // large for a double to hold exactly.
        sum += static_cast<double>(times[i] - times[i - 1]) / 1e9;
        ++count;
    }
    return count == 0 ? std::nan("") : sum / static_cast<double>(count);
}

}  // namespace plixa::obs_reader
