/*
 * Reads bounding boxes and finds which latitude and longitude names an object uses, so that one
 * object can be renamed to match another. The renaming looks up both sides with the same search,
 * which may hand back names that are not there, so it checks them again before use.
 */
#include "plixa/core/regions.hpp"

#include <utility>
#include <vector>

#include "plixa/core/objects.hpp"

namespace plixa {

RegionBox region_box(py::handle bounds) {
    std::vector<py::object> held = unpack_exactly(bounds, 4);
    double values[4];
    for (int i = 0; i < 4; ++i) values[i] = as_double(held[i]);
    return {values[0], values[1], values[2], values[3]};
}

HorizontalNames horizontal_names(py::handle data, py::handle lat, py::handle lon,
                                 bool coordinates_only) {
    // Objects without variables, such as data arrays, are searched by their coordinates.
    py::object names = coordinates_only || !py::hasattr(data, "variables")
                           ? py::object(data.attr("coords"))
                           : py::object(data.attr("variables"));
    auto holds = [&](py::handle a, py::handle b) {
        return contains(names, a) && contains(names, b);
    };
    // The requested pair wins over the two usual ones. Both names must be present: "lat" beside
    // "longitude" matches no pair, and the requested names come back unchanged.
    if (holds(lat, lon))
        return {py::reinterpret_borrow<py::object>(lat), py::reinterpret_borrow<py::object>(lon)};
    for (auto [a, b] : {std::pair{"lat", "lon"}, std::pair{"latitude", "longitude"}}) {
        py::str la(a), lo(b);
        if (holds(la, lo)) return {la, lo};
    }
    return {py::reinterpret_borrow<py::object>(lat), py::reinterpret_borrow<py::object>(lon)};
}

py::object with_horizontal_names_of(py::handle reference, py::object data) {
    const py::str lat("lat"), lon("lon");
    const HorizontalNames want = horizontal_names(reference, lat, lon, true);
    const HorizontalNames have = horizontal_names(data, lat, lon, true);
    py::object wanted_in = reference.attr("coords"), held_in = data.attr("coords");
    if (!(contains(wanted_in, want.lat) && contains(wanted_in, want.lon) &&
          contains(held_in, have.lat) && contains(held_in, have.lon)))
        return data;
    py::object names = py::hasattr(data, "variables") ? data.attr("variables") : held_in;
    py::object dims = data.attr("dims");
    py::dict renames;
    for (auto [from, to] : {std::pair{have.lat, want.lat}, std::pair{have.lon, want.lon}}) {
        if (equals(from, to)) continue;
        // A target name already in use would clash, so the data is returned with neither axis
        // renamed.
        if (contains(names, to) || contains(dims, to)) return data;
        // With a reference using latitude and longitude and data using lat and lon, this collects
        // lat to latitude and lon to longitude.
        renames[from] = to;
    }
    return renames.empty() ? data : data.attr("rename")(renames);
}

}  // namespace plixa
