/*
 * Exposes apply_time_averaging to Python through a lambda that passes three of its four arguments
 * on as plain objects, so pybind11 turns no type away and the implementation sorts out what
 * time_avg holds. No argument has a default: a call that leaves out debug raises TypeError
 * although its value has no effect.
 */
#include <pybind11/pybind11.h>

#include "averaging_bindings.hpp"
#include "time_averaging.hpp"

namespace plixa::averaging {

void register_time_averaging(py::module_& m) {
    // The debug switch is accepted for the callers' sake and left unread.
    m.def(
        "apply_time_averaging",
        [](const py::object& df, const py::object& time_avg, const py::object& variable,
           const py::object& /*debug*/) { return apply_time_averaging(df, time_avg, variable); },
        py::arg("df"), py::arg("time_avg"), py::arg("variable"), py::arg("debug"),
        "Average a long station table with a 'time' column over time_avg.\n\n"
        "'daily', 'weekly', 'monthly', 'annual': the mean of every column per period\n"
        "(all stations together; weeks end on Sunday, months and years are labelled by\n"
        "their last day). 'mean': the mean of column `variable` over the whole table on\n"
        "every row (columns time and variable). Any other name: a copy. The result\n"
        "has 'time' first and a fresh row numbering.");
}

}  // namespace plixa::averaging
