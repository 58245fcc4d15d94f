// Colour-bar ticks and contour levels: a fast mode of ten even levels, a
// publication mode of round ticks (matplotlib's MaxNLocator) with four
// levels per tick interval, the fixed normalised 0..100 scale, and evenly
// stepped scientific ticks.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// (ticks, minor ticks or None, levels, lower end, upper end).
py::tuple colorbar_ticks_and_levels(double vmin, double vmax, bool publication_mode,
                                    py::handle target_num_ticks);

// (ticks, levels, None, 0.0, 100.0).
py::tuple normalized_scale_ticks_and_contours();

// Ticks on 1-2-5 steps, at most five, or None for an empty or reversed range.
py::object scientific_ticks(double vmin, double vmax, py::handle target_num_ticks);

}  // namespace plixa::map_charts
