// The binding of a dispatcher that takes the common plot request: twenty
// keywords, each also accepted by position, all None by default but the
// switches.
#pragma once
#include <pybind11/pybind11.h>

#include "plot_request.hpp"

namespace plixa::processing {

// Holds the two defaults that a dispatcher may choose for itself; the other switches have fixed
// defaults in the binding. Passing {} keeps both false, and {true} turns on `use_obs` alone, since
// values fill the members in order.
struct SwitchDefaults {
    bool use_obs = false;
    bool use_collocation = false;
};

// Accepts any callable that takes a `PlotRequest`. Its return value is discarded, so Python gets
// None from each function bound this way.
template <class Dispatcher>
void def_plot_request(py::module_& m, const char* name, Dispatcher dispatch,
                      SwitchDefaults defaults, const char* doc) {
    // `dispatch` is captured by value because the bound function outlives this call; a reference
    // would dangle. The values in `defaults` are turned into Python objects during registration,
    // so that struct need not live on.
    m.def(
        name,
        [dispatch](py::object datasets_mod_by_exp, py::object station_timeseries_obs,
                   py::object config, py::object region, py::object variable, py::object time_avg,
                   py::object output_base, py::object save_plot_formats, py::object region_bounds,
                   py::object start_date, py::object end_date, py::object data_type,
                   py::object obs_type, py::object mod_type, py::object use_mod, py::object use_obs,
                   py::object use_collocation, py::object experiments, py::object debug,
                   py::object debug_extended) {
            // Three lists must keep the same order: the lambda's parameters, these initialisers
            // and the `py::arg` names below. As the parameters are all `py::object`, the compiler
            // cannot notice two that are swapped, and a value would silently land in the wrong
            // field. Nothing is converted here, so a switch given as 1 or "yes" reaches the
            // dispatcher as that object.
            dispatch(PlotRequest{datasets_mod_by_exp,
                                 station_timeseries_obs,
                                 config,
                                 region,
                                 variable,
                                 time_avg,
                                 output_base,
                                 save_plot_formats,
                                 region_bounds,
                                 start_date,
                                 end_date,
                                 data_type,
                                 obs_type,
                                 mod_type,
                                 use_mod,
                                 use_obs,
                                 use_collocation,
                                 experiments,
                                 debug,
                                 debug_extended});
        },
        py::arg("datasets_mod_by_exp") = py::none(), py::arg("station_timeseries_obs") = py::none(),
        py::arg("config") = py::none(), py::arg("region") = py::none(),
        py::arg("variable") = py::none(), py::arg("time_avg") = py::none(),
        py::arg("output_base") = py::none(), py::arg("save_plot_formats") = py::none(),
        py::arg("region_bounds") = py::none(), py::arg("start_date") = py::none(),
        py::arg("end_date") = py::none(), py::arg("data_type") = py::none(),
        py::arg("obs_type") = py::none(), py::arg("mod_type") = py::none(),
        py::arg("use_mod") = true, py::arg("use_obs") = defaults.use_obs,
        py::arg("use_collocation") = defaults.use_collocation, py::arg("experiments") = py::none(),
        py::arg("debug") = false, py::arg("debug_extended") = false, doc);
}

}  // namespace plixa::processing
