#include "urban_classification.hpp"

#include <array>
#include <cmath>

#include "major_cities.hpp"

namespace plixa::extract_sites {
namespace {

constexpr double kRadiansPerDegree = M_PI / 180.0;

double square(double x) { return x * x; }

// The cities' latitudes in radians and their cosines, computed once: the
// same values the distance formula would compute for each pair.
struct CityTrig {
    std::array<double, kMajorCityCount> lat_rad;
    std::array<double, kMajorCityCount> cos_lat;
};

const CityTrig& city_trig() {
    static const CityTrig trig = [] {
        CityTrig t{};
        for (std::size_t i = 0; i < kMajorCityCount; ++i) {
            t.lat_rad[i] = kMajorCities[i].lat * kRadiansPerDegree;
            t.cos_lat[i] = std::cos(t.lat_rad[i]);
        }
        return t;
    }();
    return trig;
}

double distance_from_parts(double /*lat1_rad*/, double cos_lat1, double /*lat2_rad*/,
                           double cos_lat2, double lat1, double lon1, double lat2, double lon2) {
    double dlat = (lat2 - lat1) * kRadiansPerDegree;
    double dlon = (lon2 - lon1) * kRadiansPerDegree;
    double a = square(std::sin(dlat / 2)) + cos_lat1 * cos_lat2 * square(std::sin(dlon / 2));
    double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    return kEarthRadiusKm * c;
}

}  // namespace

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    double lat1_rad = lat1 * kRadiansPerDegree;
    double lat2_rad = lat2 * kRadiansPerDegree;
    return distance_from_parts(lat1_rad, std::cos(lat1_rad), lat2_rad, std::cos(lat2_rad), lat1,
                               lon1, lat2, lon2);
}

bool near_major_city(double lat, double lon, double radius_km) {
    if (std::isnan(lat) || std::isnan(lon)) return false;
    const CityTrig& trig = city_trig();
    double lat_rad = lat * kRadiansPerDegree;
    double cos_lat = std::cos(lat_rad);
    // The great-circle distance is at least the distance along the meridian,
    // R * |dlat|: a city farther than the radius in latitude alone cannot
    // qualify, and is passed over without the trigonometry. The margin keeps
    // cities at the boundary for the exact test.
    double lat_reach = (radius_km * (1 + 1e-9) + 1e-9) / (kEarthRadiusKm * kRadiansPerDegree);
    for (std::size_t i = 0; i < kMajorCityCount; ++i) {
        const City& city = kMajorCities[i];
        if (std::fabs(city.lat - lat) > lat_reach) continue;
        double distance = distance_from_parts(lat_rad, cos_lat, trig.lat_rad[i], trig.cos_lat[i],
                                              lat, lon, city.lat, city.lon);
        if (distance <= radius_km) return true;
    }
    return false;
}

std::size_t classify_stations(const double* lat, const double* lon, std::size_t n, double radius_km,
                              bool* urban) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        urban[i] = near_major_city(lat[i], lon[i], radius_km);
        count += urban[i];
    }
    return count;
}

}  // namespace plixa::extract_sites
