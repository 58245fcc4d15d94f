/*
 * Registers the text helpers for plot labels and the choice of figure resolution.
 */
#include <pybind11/pybind11.h>

#include "labels.hpp"
#include "style_bindings.hpp"

namespace plixa::style {

void register_labels(py::module_& m) {
    m.def(
        "format_unit_scientific",
        [](const py::object& unit_str) -> std::string {
            // None and '' give an absent unit and so an empty label, not an error; a truthy value
            // has to pass the text check before it is formatted.
            auto unit = text_or_absent(unit_str, "strip");
            return unit ? unit_label(*unit) : std::string();
        },
        py::arg("unit_str"),
        "Label of a unit in matplotlib's mathematical text ('ug/m3' -> '$\\mu$g m$^{-3}$').");

    // Bound directly, without the empty-value shortcut that the unit label has.
    m.def("format_variable_name", &variable_label, py::arg("variable"),
          "Variable name with its formula digits as subscripts ('NO2' -> 'NO$_{2}$').");

    m.def("get_plot_dpi", &plot_dpi, py::arg("config"), py::arg("fmt"),
          "Resolution (dpi) for saving a figure as `fmt`; None for vector formats.");
}

}  // namespace plixa::style
