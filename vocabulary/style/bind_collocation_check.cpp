/*
 * Gives Python the station-table check and the column splitter of the collocation plots. Table,
 * config and experiments arrive as plain Python objects, so whatever offers the attributes used on
 * them is accepted.
 */
#include <pybind11/pybind11.h>

#include "collocation_check.hpp"
#include "plixa/core/objects.hpp"
#include "style_bindings.hpp"

namespace plixa::style {

void register_collocation_check(py::module_& m) {
    m.def(
        "validate_collocation_units",
        [](const py::object& station_data, const py::object& config, const py::object& variable,
           const py::object& experiments, const py::object& context, const py::object& debug) {
            // Only debug is reduced to a truth value here, so 0, None or 1 work as well as a bool;
            // a SystemExit raised inside reaches the Python caller as an ordinary exception.
            return validate_collocation_units(station_data, config, variable, experiments, context,
                                              truthy(debug));
        },
        py::arg("station_data"), py::arg("config"), py::arg("variable"), py::arg("experiments"),
        py::arg("context") = "plotting", py::arg("debug") = false,
        "Check that a station table holds value columns of the variable and return the\n"
        "unit they are expected in (config 'unit_to', else the observation's native\n"
        "unit). Exits with status 1 when the table holds none of them.");

    m.def("load_variable_columns", &load_variable_columns, py::arg("df"), py::arg("var_base"),
          "(columns of the variable, its '_obs' column or None, experiment names).");
}

}  // namespace plixa::style
