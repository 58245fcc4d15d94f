/*
 * Binds the set-up and styling of map axes through two registration functions, one for the
 * projection and one for labels, feature scales and styles. Projection arguments travel in a
 * request struct, while the decoration functions take the axes or the region's box directly. In
 * use, axes must exist before labels and gridlines can be put on them, so the projection call
 * comes first.
 */
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "map_decoration.hpp"
#include "map_projection.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::map_charts {

void register_map_projection(py::module_& m) {
    m.def(
        "_setup_map_projection",
        [](py::object region, py::object region_bounds, py::object use_cartopy,
           py::object data_lon_range, py::object publication_style, py::object config,
           py::object debug) {
            // Filled by position with objects and bools interleaved. use_cartopy,
            // publication_style and debug are all bools, so reordering the fields in the struct
            // could silently exchange them here.
            ProjectionRequest request{region,
                                      region_bounds,
                                      truthy(use_cartopy),
                                      data_lon_range,
                                      truthy(publication_style),
                                      config,
                                      truthy(debug)};
            // The result is either a pair or a bare None, so Python code that unpacks it must
            // first rule out use_cartopy being false.
            return setup_map_projection(request);
        },
        py::arg("region"), py::arg("region_bounds"), py::arg("use_cartopy") = true,
        py::arg("data_lon_range") = py::none(), py::arg("publication_style") = false,
        py::arg("config") = py::none(), py::arg("debug") = false,
        "Map axes on the current figure with the region's projection and extent:\n"
        "config 'map_projection' (Robinson, PlateCarree, EqualEarth) for global maps,\n"
        "Albers equal-area (Lambert conformal in publication style) centred on the box\n"
        "otherwise. Returns (axes, None), or None when use_cartopy is false.");
}

void register_map_decoration(py::module_& m) {
    // Only the axes and the box are passed on; region and use_cartopy may be given but do not
    // alter the grid. The lambda returns nothing, which Python sees as None, and the axes are
    // changed in place.
    m.def(
        "_setup_map_labels_and_grid",
        [](py::object ax, py::object region_bounds, py::object /*region*/,
           py::object /*use_cartopy*/) { setup_map_labels_and_grid(ax, region_bounds); },
        py::arg("ax"), py::arg("region_bounds"), py::arg("region") = py::none(),
        py::arg("use_cartopy") = true,
        "Gridlines with degree labels on the bottom and left edges, spaced by the box's\n"
        "longitude span.");
    m.def(
        "_get_natural_earth_resolution",
        [](py::object region_bounds, py::object publication_style) {
            // The publication flag matters only for middle-sized regions. A 60 degree box gives
            // '110m' by default and '50m' in publication style, while a 20 degree box gives '50m'
            // and a 120 degree box '110m' either way.
            return natural_earth_resolution(region_bounds, truthy(publication_style));
        },
        py::arg("region_bounds"), py::arg("publication_style") = false,
        "Natural Earth scale of a map's features: '50m' for regions under 30 degrees,\n"
        "'110m' from 100 degrees, between them '50m' only in publication style.");
    // show_features has no default, so callers must supply it, though the styling returned depends
    // on the region's box alone.
    m.def(
        "_get_map_feature_styling",
        [](py::object region_bounds, py::object /*show_features*/) {
            return map_feature_styling(region_bounds);
        },
        py::arg("region_bounds"), py::arg("show_features"),
        "Scales, colours and line widths of coastlines, borders, states and rivers for a\n"
        "region's box.");
}

}  // namespace plixa::map_charts
