/*
 * Measures stations against a point in plain degrees and finds the closest one. The bulk fill and
 * both searches go through degree_distance, so they agree on the wrapped longitude and on NaN. A
 * search returns the position and hands the distance back through its reference argument, which
 * stays infinite when nothing is found.
 */
#include "distances.hpp"

#include <cmath>
#include <limits>

#include "plixa/pure/geo.hpp"

namespace plixa::stations {

double degree_distance(double lat_a, double lon_a, double lat_b, double lon_b) {
    const double dlat = lat_a - lat_b;
    const double dlon = longitude_difference(lon_b, lon_a);
    return std::sqrt(dlat * dlat + dlon * dlon);
}

void degree_distances(const double* lat, const double* lon, std::size_t n, double lat0, double lon0,
                      double* distances) {
    for (std::size_t i = 0; i < n; ++i) distances[i] = degree_distance(lat[i], lon[i], lat0, lon0);
}

std::ptrdiff_t closest_position(const double* lat, const double* lon, std::size_t n, double lat0,
                                double lon0, double& distance) {
    std::ptrdiff_t best = -1;
    distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const double d = degree_distance(lat[i], lon[i], lat0, lon0);
        // The strict comparison keeps the first of equal distances and rejects NaN: distances 2,
        // 1, 1 give position 1.
        if (d < distance) {
            distance = d;
            best = static_cast<std::ptrdiff_t>(i);
        }
    }
    return best;
}

std::ptrdiff_t closest_candidate(const double* lat, const double* lon,
                                 const std::vector<long>& candidates, double lat0, double lon0,
                                 double& distance) {
    std::ptrdiff_t best = -1;
    distance = std::numeric_limits<double>::infinity();
    for (long c : candidates) {
        const double d = degree_distance(lat[c], lon[c], lat0, lon0);
        // Candidates come in any order, so a tie goes to the lower index.
        if (d < distance || (d == distance && c < best)) {
            distance = d;
            best = c;
        }
    }
    return best;
}

}  // namespace plixa::stations
