// Tick positions (and so grid lines) of latitude/longitude-by-level
// cross-section figures.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::style {
namespace py = pybind11;

// Sets the major and minor x and y ticks of `axes` in place.
void configure_section_ticks(const py::object& axes, const py::object& coord_values,
                             const py::object& levels, const py::object& coord_type,
                             const py::object& level_type, bool debug);

}  // namespace plixa::style
