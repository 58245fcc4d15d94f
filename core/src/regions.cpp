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
    py::object names = coordinates_only || !py::hasattr(data, "variables")
                           ? py::object(data.attr("coords"))
                           : py::object(data.attr("variables"));
    auto holds = [&](py::handle a, py::handle b) {
        return contains(names, a) && contains(names, b);
    };
    if (holds(lat, lon))
        return {py::reinterpret_borrow<py::object>(lat), py::reinterpret_borrow<py::object>(lon)};
    for (auto [a, b] : {std::pair{"lat", "lon"}, std::pair{"latitude", "longitude"}}) {
        py::str la(a), lo(b);
        if (holds(la, lo)) return {la, lo};
    }
    return {py::reinterpret_borrow<py::object>(lat), py::reinterpret_borrow<py::object>(lon)};
}

}  // namespace plixa
