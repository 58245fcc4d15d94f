#include "station_keys.hpp"
#include "plixa/pure/geo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plixa::stations {

double round_decimals(double x, int digits) {
    if (!std::isfinite(x)) return x;
    // Away from a tie, the scaled value rounds to the same whole number as
    // the exact binary value does (the product's error is far below the
    // margin), and whole / 10^digits is the double nearest that decimal, as
    // Python reads it back.
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (digits >= 0 && digits <= 8) {
        const double scaled = x * kScale[digits];
        if (std::fabs(scaled) < 1e12) {
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > 1e-6)
                return (fraction < 0.5 ? whole : whole + 1.0) / kScale[digits] + 0.0;
        }
    }
    // Near a tie: printf rounds the exact binary value correctly (ties to
    // even), as Python's round does; reading the text back gives the double.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", digits, x);
    return std::strtod(text, nullptr) + 0.0;  // -0.0 is 0.0 as a key
}

namespace {

std::uint64_t bits(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// No rounded longitude has this pattern (a NaN): it marks a free slot.
constexpr std::uint64_t kFree = ~std::uint64_t{0};

}  // namespace

bool PositionKeys::LongitudeSet::insert(std::uint64_t key) {
    if (2 * (size_ + 1) > slots_.size()) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(16, 2 * slots_.size()), kFree);
        old.swap(slots_);
        size_ = 0;
        for (std::uint64_t k : old)
            if (k != kFree) insert(k);
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == kFree) {
            slots_[i] = key;
            ++size_;
            return true;
        }
        if (slots_[i] == key) return false;
    }
}

bool PositionKeys::insert(double lat, double lon) {
    const double a = round_decimals(lat, 5), b = round_decimals(lon, 5);
    if (std::isnan(a) || std::isnan(b)) {  // never equal to another key
        ++size_;
        return true;
    }
    const std::uint64_t ka = bits(a);
    if (!last_row_ || ka != last_lat_) {
        last_row_ = &rows_[ka];  // references stay valid as the map grows
        last_lat_ = ka;
    }
    const bool added = last_row_->insert(bits(b));
    size_ += added;
    return added;
}

std::vector<std::pair<std::size_t, std::size_t>> new_grid_points(
    const double* lat, std::size_t n_lat, const double* lon, std::size_t n_lon,
    const StationRegion& region, PositionKeys& keys) {
    std::vector<char> lon_inside(n_lon);
    for (std::size_t j = 0; j < n_lon; ++j) lon_inside[j] = region.contains_longitude(lon[j]);
    std::vector<std::pair<std::size_t, std::size_t>> points;
    for (std::size_t i = 0; i < n_lat; ++i) {
        if (!region.contains_latitude(lat[i])) continue;
        for (std::size_t j = 0; j < n_lon; ++j)
            if (lon_inside[j] && keys.insert(lat[i], lon[j])) points.emplace_back(i, j);
    }
    return points;
}

std::vector<std::size_t> new_station_positions(const double* lat, const double* lon, std::size_t n,
                                               const StationRegion& region, PositionKeys& keys) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < n; ++i)
        if (region.contains(lat[i], lon[i]) && keys.insert(lat[i], lon[i])) found.push_back(i);
    return found;
}

}  // namespace plixa::stations
