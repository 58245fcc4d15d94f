// One colour range for all experiments of a publication map: the envelope
// of each experiment's 1st to 99th percentile, rounded outward.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

struct UnifiedRangeRequest {
    py::object datasets_mod_by_exp, variable, experiments;
    bool publication_style;
    py::object region_bounds, model_level, config;
    bool debug;
};

// (unified_vmin, unified_vmax), or (None, None).
py::tuple unified_colorbar_range(const UnifiedRangeRequest& request);

}  // namespace plixa::map_charts
