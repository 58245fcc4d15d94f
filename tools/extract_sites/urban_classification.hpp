// Urban/rural classification of stations: a station is urban when a city of
// the major-city table lies within a radius of it (great-circle distance,
// ends included). Pure C++ (no Python): callers run it with the GIL released.
#pragma once
#include <cstddef>

namespace plixa::extract_sites {

constexpr double kEarthRadiusKm = 6371.0;

// Great-circle distance in km between two points in degrees (haversine).
// Longitudes are not wrapped: only the square of the sine of half their
// difference enters, so 359.87 and -0.13 give the same distance.
double haversine_km(double lat1, double lon1, double lat2, double lon2);

// Whether (lat, lon) lies within radius_km of any listed city. NaN
// coordinates: never.
bool near_major_city(double lat, double lon, double radius_km);

// urban[i] = near_major_city(lat[i], lon[i], radius_km); returns how many
// are urban.
std::size_t classify_stations(const double* lat, const double* lon, std::size_t n, double radius_km,
                              bool* urban);

}  // namespace plixa::extract_sites
