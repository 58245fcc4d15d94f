/*
 * Binds the distance function, the urban test and the station type filter, and publishes the city
 * table as a Python list. The plain double parameters are converted by pybind11, while
 * station_type goes through text_argument for its own TypeError.
 */
#include "arguments.hpp"
#include "extract_sites_bindings.hpp"
#include "major_cities.hpp"
#include "station_filters.hpp"
#include "urban_classification.hpp"

namespace plixa::extract_sites {

void register_classification(py::module_& m) {
    m.def("haversine_distance", &haversine_km, py::arg("lat1"), py::arg("lon1"), py::arg("lat2"),
          py::arg("lon2"), "Great-circle distance in km between two points in degrees.");
    m.def(
        "is_urban_station",
        [](double lat, double lon, double radius_km) {
            // pybind11 refuses None for a double, so a missing coordinate has to arrive as NaN.
            return near_major_city(lat, lon, radius_km);
        },
        py::arg("lat"), py::arg("lon"), py::arg("radius_km") = 50.0,
        "Whether a city of MAJOR_CITIES lies within radius_km of the position (ends\n"
        "included); False for a missing coordinate.");
    m.def(
        "filter_stations_by_type",
        [](py::object stations, py::object station_type, double urban_radius_km) {
            return filter_stations_by_type(
                stations, text_argument(station_type, "filter_stations_by_type", "station_type"),
                urban_radius_km);
        },
        py::arg("stations"), py::arg("station_type"), py::arg("urban_radius_km") = 50.0,
        "The urban rows ('urban'), the rural rows ('rural') or all rows (any other\n"
        "type; 'all' without classifying), labels kept; the counts are logged.");

    // The values are copied into tuples of (lat, lon, name, population), so editing the list from
    // Python leaves kMajorCities as it is.
    py::list cities;
    for (const City& city : kMajorCities)
        cities.append(py::make_tuple(city.lat, city.lon, py::str(city.name), city.population));
    m.attr("MAJOR_CITIES") = cities;
}

}  // namespace plixa::extract_sites
