/*
 * Registers the unit conversion of data arrays.
 */
#include <pybind11/pybind11.h>

#include "style_bindings.hpp"
#include "unit_conversion.hpp"

namespace plixa::style {

void register_units(py::module_& m) {
    // With config left at None there is no explicit factor, and the automatic conversion applies.
    // Callers must not assume a copy, since the input itself can come back.
    m.def("convert_units", &convert_units, py::arg("data_var"), py::arg("unit_from"),
          py::arg("unit_to"), py::arg("variable"), py::arg("config") = py::none(),
          "Values of data_var converted from unit_from to unit_to for the species `variable`\n"
          "(data_var itself when nothing is to convert). An explicit config['unit_fac']\n"
          "replaces the automatic conversion. Raises ValueError for a pair no conversion\n"
          "knows or a species without a molar mass.");
}

}  // namespace plixa::style
