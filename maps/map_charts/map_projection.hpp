// Map axes for a region: global maps in a configurable world projection,
// regional maps in a conic projection centred on the region's box, with the
// extent set to the box.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

struct ProjectionRequest {
    py::object region, region_bounds;
    bool use_cartopy;
    py::object data_lon_range;
    bool publication_style;
    py::object config;
    bool debug;
};

// (axes, None) on the current figure, or None when use_cartopy is false.
py::object setup_map_projection(const ProjectionRequest& request);

}  // namespace plixa::map_charts
