/*
 * Registers the three surface-map entry points. The collocation map and the surface map go through
 * def_plot_request, which gives their functions a PlotRequest. The station map is bound by hand
 * with its own argument list, because it builds a partial request from the few arguments its log
 * line needs.
 */
#include "bind_plot_request.hpp"
#include "processing_bindings.hpp"
#include "surface_dispatch.hpp"

namespace plixa::processing {

void register_surface_dispatch(py::module_& m) {
    // The sixteen parameters keep the common call shape, so a caller can pass the same keywords as
    // to the other dispatchers. The unnamed ones are accepted and dropped. The py::arg list below
    // must stay in parameter order.
    m.def(
        "process_station_map",
        [](py::object /*datasets_mod_by_exp*/, py::object /*station_timeseries_obs*/,
           py::object /*config*/, py::object region, py::object variable, py::object time_avg,
           py::object /*output_base*/, py::object /*save_plot_formats*/,
           py::object /*region_bounds*/, py::object /*start_date*/, py::object /*end_date*/,
           py::object /*data_type*/, py::object /*obs_type*/, py::object /*use_collocation*/,
           py::object /*experiments*/, py::object debug) {
            // Only these four members are set. The rest stay default-constructed py::object
            // values, which hold a null pointer and not None, so process_station_map may read no
            // other member unless it is filled here first.
            PlotRequest request;
            request.region = region;
            request.variable = variable;
            request.time_avg = time_avg;
            request.debug = debug;
            process_station_map(request);
        },
        py::arg("datasets_mod_by_exp") = py::none(), py::arg("station_timeseries_obs") = py::none(),
        py::arg("config") = py::none(), py::arg("region") = py::none(),
        py::arg("variable") = py::none(), py::arg("time_avg") = py::none(),
        py::arg("output_base") = py::none(), py::arg("save_plot_formats") = py::none(),
        py::arg("region_bounds") = py::none(), py::arg("start_date") = py::none(),
        py::arg("end_date") = py::none(), py::arg("data_type") = py::none(),
        py::arg("obs_type") = py::none(), py::arg("use_collocation") = false,
        py::arg("experiments") = py::none(), py::arg("debug") = false,
        "Station-only maps are drawn by the station layer when it saves the station files;\n"
        "this logs the request ('Station map plots for <region>, <variable> (<time_avg>)').\n"
        "Returns None.");
    def_plot_request(
        m, "process_surface_collocation_map", &process_surface_collocation_map, {true, true},
        "With use_collocation, model data and experiments: plot_surface_collocation_map\n"
        "of the map module (the model fields with the observations overlaid), given\n"
        "the request's objects by keyword. Otherwise logs why it skips. Returns None.");
    def_plot_request(
        m, "process_surface_map", &process_surface_map, {},
        "Without use_collocation: plot_surface_map of the map module, model-only maps\n"
        "(use_mod, with model data and experiments) or the observation-only map\n"
        "(use_obs alone, with an observation table), plot_avg 'avg'. Otherwise logs\n"
        "why it skips. Returns None.");
}

}  // namespace plixa::processing
