// The cities behind the urban/rural classification of stations: 269 cities
// of more than 100,000 inhabitants, in a fixed order (the classification
// stops at the first city within the radius). Pure C++ data.
#pragma once
#include <array>
#include <cstdint>

namespace plixa::extract_sites {

struct City {
    double lat;        // degrees north
    double lon;        // degrees east, -180..180
    const char* name;  // UTF-8
    std::int64_t population;
};

constexpr std::size_t kMajorCityCount = 269;
extern const std::array<City, kMajorCityCount> kMajorCities;

}  // namespace plixa::extract_sites
