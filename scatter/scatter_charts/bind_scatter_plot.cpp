/*
 * Exposes the drawing of one scatter plot to Python under a module-level name. The registered
 * lambda receives its arguments as plain Python objects, packs them into a ScatterRequest and
 * passes that to create_scatter_plot, whose result goes back to the caller.
 * ScatterDriver::plot_pass looks the function up by the same name and passes its arguments by
 * keyword, so the function name and the argument names form a contract between the two.
 */
#include <pybind11/pybind11.h>

#include "plixa/core/objects.hpp"
#include "scatter_bindings.hpp"
#include "scatter_plot.hpp"

namespace plixa::scatter_charts {

void register_scatter_plot(py::module_& m) {
    // The py::arg entries must match the lambda's parameters in number and order, since pybind11
    // pairs them by position. Renaming one breaks callers that use keywords, plot_pass among them.
    // The last four have defaults and may be left out; those before them are required.
    m.def(
        "_create_scatter_plot",
        [](py::object ref_data, py::object exp_data, py::object ref_label, py::object exp_label,
           py::object variable, py::object unit, py::object config, py::object plot_file_base,
           py::object save_plot_formats, py::object publication_style, py::object use_log_scale,
           py::object use_normalized_scale, py::object use_burden, py::object region,
           py::object start_date, py::object end_date, py::object time_avg,
           py::object unified_scale_factor, py::object unified_axis_range,
           py::object use_collocation, py::object debug) {
            // The request is filled by position, and most neighbours share the type py::object, so
            // two swapped entries would still compile and silently mix up, say, the labels. Four
            // flags become C++ booleans by Python truthiness here, while publication_style and
            // debug travel on as Python objects.
            return create_scatter_plot(ScatterRequest{ref_data,
                                                      exp_data,
                                                      ref_label,
                                                      exp_label,
                                                      variable,
                                                      unit,
                                                      config,
                                                      plot_file_base,
                                                      save_plot_formats,
                                                      publication_style,
                                                      truthy(use_log_scale),
                                                      truthy(use_normalized_scale),
                                                      truthy(use_burden),
                                                      region,
                                                      start_date,
                                                      end_date,
                                                      time_avg,
                                                      unified_scale_factor,
                                                      unified_axis_range,
                                                      truthy(use_collocation),
                                                      debug});
        },
        py::arg("ref_data"), py::arg("exp_data"), py::arg("ref_label"), py::arg("exp_label"),
        py::arg("variable"), py::arg("unit"), py::arg("config"), py::arg("plot_file_base"),
        py::arg("save_plot_formats"), py::arg("publication_style"), py::arg("use_log_scale"),
        py::arg("use_normalized_scale"), py::arg("use_burden"), py::arg("region"),
        py::arg("start_date"), py::arg("end_date"), py::arg("time_avg"),
        py::arg("unified_scale_factor") = py::none(), py::arg("unified_axis_range") = py::none(),
        py::arg("use_collocation") = false, py::arg("debug") = false,
        "Draw and save one scatter plot of exp_data against ref_data (pairs by position):\n"
        "1:1 line and statistics box; in publication style points coloured by density,\n"
        "a regression line and '_pub' in the file names. One file per format,\n"
        "'<plot_file_base>[_pub].<fmt>'. Returns True when the figure was drawn, False\n"
        "when the plot was skipped for want of data.");
}

}  // namespace plixa::scatter_charts
