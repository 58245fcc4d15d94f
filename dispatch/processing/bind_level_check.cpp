/*
 * Binds the test for several vertical levels and the time-series entry, both taking `debug` by its
 * truth value.
 */
#include "level_check.hpp"
#include "plixa/core/objects.hpp"
#include "processing_bindings.hpp"

namespace plixa::processing {

void register_level_check(py::module_& m) {
    // The first dimension name found settles the answer: a variable with `lev` of size 1 and `z`
    // of size 10 gives False.
    m.def(
        "_check_has_multiple_levels",
        [](const py::object& datasets_mod_by_exp, const py::object& variable,
           const py::object& debug) {
            return has_multiple_levels(datasets_mod_by_exp, variable, truthy(debug));
        },
        py::arg("datasets_mod_by_exp"), py::arg("variable"), py::arg("debug") = false,
        "Whether `variable` has a vertical dimension (level, lev, plev, pressure, height or z,\n"
        "the first found deciding) of more than one level in the first dataset of the first\n"
        "experiment. False when the data or the variable are missing.");
    // The lambda returns nothing, which Python sees as None.
    m.def(
        "process_time_series", [](const py::object& debug) { process_time_series(truthy(debug)); },
        py::arg("debug") = false,
        "Time-series processing entry: the station time-series figures are drawn by the\n"
        "time-series module; this only logs (with debug). Returns None.");
}

}  // namespace plixa::processing
