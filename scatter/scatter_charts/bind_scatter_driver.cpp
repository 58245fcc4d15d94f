/*
 * Exposes the experiment scatter plots to Python. Each call packs its arguments into one
 * structure, builds a driver from it and runs that driver, which is a temporary and is gone when
 * the call returns. The arguments stay Python objects up to that point, so the binding itself does
 * not interpret None, flags or dates.
 */
#include <pybind11/pybind11.h>

#include "scatter_bindings.hpp"
#include "scatter_driver.hpp"

namespace plixa::scatter_charts {

void register_scatter_driver(py::module_& m) {
    // The first seven arguments are required and the other ten optional. The py::arg names are
    // matched to the lambda's parameters by position, so both lists have to change together.
    m.def(
        "plot_scatter_experiments",
        [](py::object experiments, py::object ref_exp, py::object exp_labels, py::object variable,
           py::object config, py::object output_base, py::object region, py::object region_bounds,
           py::object start_date, py::object end_date, py::object time_avg, py::object data_type,
           py::object datasets_mod_by_exp, py::object station_timeseries_obs,
           py::object use_collocation, py::object use_burden, py::object debug) {
            // The structure is filled by position as well. All seventeen values are py::object, so
            // the compiler cannot notice two that were swapped; the order here must follow the
            // member order of ScatterArguments.
            ScatterDriver(ScatterArguments{experiments, ref_exp, exp_labels, variable, config,
                                           output_base, region, region_bounds, start_date, end_date,
                                           time_avg, data_type, datasets_mod_by_exp,
                                           station_timeseries_obs, use_collocation, use_burden,
                                           debug})
                .run();
        },
        py::arg("experiments"), py::arg("ref_exp"), py::arg("exp_labels"), py::arg("variable"),
        py::arg("config"), py::arg("output_base"), py::arg("region"),
        py::arg("region_bounds") = py::none(), py::arg("start_date") = py::none(),
        py::arg("end_date") = py::none(), py::arg("time_avg") = py::none(),
        py::arg("data_type") = py::none(), py::arg("datasets_mod_by_exp") = py::none(),
        py::arg("station_timeseries_obs") = py::none(), py::arg("use_collocation") = false,
        py::arg("use_burden") = false, py::arg("debug") = false,
        "Scatter plots of every experiment but the reference against the reference: another\n"
        "experiment's field (comparison mode, pairs point by point where both fields hold a\n"
        "value) or, with use_collocation and ref_exp 'OBS', the observation column of the\n"
        "collocated table station_timeseries_obs (pairs row by row). One plot per experiment\n"
        "and scale (linear, then log with use_log_scale), named by the map module's\n"
        "construct_map_filename. Returns None.");
}

}  // namespace plixa::scatter_charts
