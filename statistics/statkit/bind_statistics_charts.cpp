/*
 * Exposes the chart drawing operation to Python on the module passed in, forwarding the arguments
 * as plain objects and turning only debug into a bool.
 */
#include <pybind11/pybind11.h>

#include "plixa/core/objects.hpp"
#include "statistics_charts.hpp"
#include "statkit_bindings.hpp"

namespace plixa::statkit {

void register_statistics_charts(py::module_& m) {
    // debug has no default here, so a call without it raises TypeError, while a config that is
    // left out reaches plot_statistics as None.
    m.def(
        "plot_statistics",
        [](const py::object& stats_file, const py::object& output_file,
           const py::object& save_plot_formats, const py::object& debug, const py::object& config) {
            return plot_statistics(stats_file, output_file, save_plot_formats, truthy(debug),
                                   config);
        },
        py::arg("stats_file"), py::arg("output_file"), py::arg("save_plot_formats"),
        py::arg("debug"), py::arg("config") = py::none(),
        "Bar charts of a statistics CSV file, one figure per metric group (correlation,\n"
        "error, descriptive statistics), saved as '<stem>_<Group_Name>.<fmt>' for each\n"
        "format, where the stem is output_file without its extension. Labels come from\n"
        "config's experiments/exp_labels; the observation row shows as 'OBS'.");
}

}  // namespace plixa::statkit
