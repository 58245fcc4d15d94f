// The label and tick labels of a map's horizontal colour bar: variable,
// unit and transformation in the label, tick labels in a number form that
// suits the size of the values, scaled by a power of ten for small values.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

struct ColorbarLabelRequest {
    py::object cbar;
    double vmin, vmax;
    py::object mod_vals, variable, unit_label, contour_levels, minor_tick_positions,
        tick_positions_temp;
    bool use_log_scale, use_normalized_scale;
    py::object scale_factor_for_label;
    bool debug;
};

// (use_scientific_notation, scale_factor).
py::tuple format_colorbar_label_and_ticks(const ColorbarLabelRequest& request);

}  // namespace plixa::map_charts
