// Stations and grid points found in datasets inside a region, one per
// position rounded to 5 decimal places: one pass over a dataset's
// coordinate buffers. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plixa/pure/geo.hpp"

namespace plixa::stations {

// Python's round(x, digits): the decimal value nearest the exact binary
// value (ties to even), as a double.
double round_decimals(double x, int digits);

// The positions seen so far in one search, by latitude and longitude each
// rounded to 5 decimal places.
class PositionKeys {
public:
    // Whether (lat, lon) is new; records it.
    bool insert(double lat, double lon);
    std::size_t size() const { return size_; }

private:
    // The longitudes seen at one rounded latitude: open addressing over the
    // keys' bit patterns (rounded values hold no -0.0; NaN keys are never
    // equal to another, as in Python's tuples of floats).
    class LongitudeSet {
    public:
        bool insert(std::uint64_t key);

    private:
        std::vector<std::uint64_t> slots_;
        std::size_t size_ = 0;
    };
    std::unordered_map<std::uint64_t, LongitudeSet> rows_;
    std::uint64_t last_lat_ = 0;
    LongitudeSet* last_row_ = nullptr;
    std::size_t size_ = 0;
};

// The grid points (latitude index, longitude index) inside the region, the
// latitudes outer and the longitudes inner, whose positions are new.
std::vector<std::pair<std::size_t, std::size_t>> new_grid_points(
    const double* lat, std::size_t n_lat, const double* lon, std::size_t n_lon,
    const StationRegion& region, PositionKeys& keys);

// The elements i (in order) whose position (lat[i], lon[i]) lies inside the
// region and is new. Positions that are NaN are never inside.
std::vector<std::size_t> new_station_positions(const double* lat, const double* lon, std::size_t n,
                                               const StationRegion& region, PositionKeys& keys);

}  // namespace plixa::stations
