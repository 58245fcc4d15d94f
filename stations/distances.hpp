// Distances between station positions in plain degrees, the longitude
// difference taken the short way round (core's wrapped difference), as the
// station search and the scattered-point series measure them. Pure C++.
#pragma once
#include <cstddef>
#include <vector>

namespace plixa::stations {

// sqrt(dlat^2 + dlon^2), dlon wrapped into [-180, 180]; NaN when a
// coordinate is NaN.
double degree_distance(double lat_a, double lon_a, double lat_b, double lon_b);

// distances[i] = degree_distance(lat[i], lon[i], lat0, lon0).
void degree_distances(const double* lat, const double* lon, std::size_t n, double lat0, double lon0,
                      double* distances);

// The first position of the smallest distance to (lat0, lon0) among the
// positions (NaN positions never count); -1 when there is none. `distance`
// receives it.
std::ptrdiff_t closest_position(const double* lat, const double* lon, std::size_t n, double lat0,
                                double lon0, double& distance);

// Of candidate positions (any order), the first position of the smallest
// distance; -1 for no candidate.
std::ptrdiff_t closest_candidate(const double* lat, const double* lon,
                                 const std::vector<long>& candidates, double lat0, double lon0,
                                 double& distance);

}  // namespace plixa::stations
