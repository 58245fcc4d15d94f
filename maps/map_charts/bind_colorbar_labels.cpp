/*
 * Exposes the colour bar labelling routine to Python under a private name. The lambda takes plain
 * Python objects, turns the range limits into doubles and the switches into bools, and packs
 * everything into one request struct. The routine's result goes back to the caller unchanged.
 */
#include <pybind11/pybind11.h>

#include "colorbar_labels.hpp"
#include "map_charts_bindings.hpp"
#include "map_support.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::map_charts {

void register_colorbar_labels(py::module_& m) {
    // The py::arg entries name the lambda's parameters by position, so a parameter added or moved
    // in one list must be added or moved in the other.
    m.def(
        "_format_colorbar_label_and_ticks",
        [](py::object cbar, py::object vmin, py::object vmax, py::object mod_vals,
           py::object variable, py::object unit_label, py::object contour_levels,
           py::object minor_tick_positions, py::object tick_positions_temp,
           py::object use_log_scale, py::object use_normalized_scale,
           py::object scale_factor_for_label, py::object debug) {
            // The fields are filled by position. The two scale flags are both bools, so swapping
            // them would still compile and exchange their meaning. A braced list is evaluated left
            // to right, so vmin is converted before vmax and a bad vmin is the error reported.
            ColorbarLabelRequest request{cbar,
                                         as_double(vmin),
                                         as_double(vmax),
                                         mod_vals,
                                         variable,
                                         unit_label,
                                         contour_levels,
                                         minor_tick_positions,
                                         tick_positions_temp,
                                         truthy(use_log_scale),
                                         truthy(use_normalized_scale),
                                         scale_factor_for_label,
                                         truthy(debug)};
            return format_colorbar_label_and_ticks(request);
        },
        py::arg("cbar"), py::arg("vmin"), py::arg("vmax"), py::arg("mod_vals"), py::arg("variable"),
        py::arg("unit_label"), py::arg("contour_levels") = py::none(),
        py::arg("minor_tick_positions") = py::none(), py::arg("tick_positions_temp") = py::none(),
        py::arg("use_log_scale") = false, py::arg("use_normalized_scale") = false,
        py::arg("scale_factor_for_label") = py::none(), py::arg("debug") = false,
        "Label a horizontal colour bar with variable, unit and transformation and format its\n"
        "ticks; returns (use_scientific_notation, scale_factor).");
}

}  // namespace plixa::map_charts
