/*
 * Registers the tick layout of latitude or longitude cross-sections.
 */
#include <pybind11/pybind11.h>

#include "section_ticks.hpp"
#include "style_bindings.hpp"

namespace plixa::style {

void register_section_ticks(py::module_& m) {
    m.def(
        "configure_cross_section_ticks",
        [](const py::object& ax, const py::object& coord_values, const py::object& levels,
           const py::object& coord_type, const py::object& level_type, const py::object& debug) {
            // Works by its effect on the axes object passed in; the wrapper returns nothing, so
            // Python receives None. Coordinates, levels and both type names go through as Python
            // objects, and only debug is reduced to its truth value.
            configure_section_ticks(ax, coord_values, levels, coord_type, level_type,
                                    py::bool_(debug));
        },
        py::arg("ax"), py::arg("coord_values"), py::arg("levels"), py::arg("coord_type") = "lat",
        py::arg("level_type") = "plev", py::arg("debug") = false,
        "Set major/minor ticks of a latitude or longitude by level cross-section: spacing by "
        "span, standard pressure levels or regular model-level steps.");
}

}  // namespace plixa::style
