/*
 * Exposes the map renderer and the reader of saved collocation tables to Python. Both entries take
 * their arguments as plain Python objects, convert just the on/off flags with truthy, and pack
 * everything into one structure that lives for the length of the call. The collocation map driver
 * reaches both through module attributes and keywords, so the Python argument names are a contract
 * with that code and not mere labels.
 */
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "render_entry.hpp"
#include "station_loaders.hpp"

namespace plixa::map_charts {

void register_renderer(py::module_& m) {
    // Names in the py::arg list attach to the lambda's parameters by position. As the parameters
    // are all py::object, swapping two in one list still compiles and binds callers' keywords to
    // the wrong values, so change both lists together.
    m.def(
        "plot_gridded_model_with_obs",
        [](py::object datasets_mod, py::object station_timeseries_obs, py::object config,
           py::object region, py::object variable, py::object time_avg, py::object output_base,
           py::object save_plot_formats, py::object region_bounds, py::object start_date,
           py::object end_date, py::object data_type, py::object obs_type, py::object exp_name,
           py::object plot_file_base, py::object mod_type, py::object use_collocation,
           py::object use_mod, py::object use_obs, py::object use_burden, py::object use_zonal,
           py::object use_meridional, py::object unified_vmin, py::object unified_vmax,
           py::object unified_scale_factor, py::object debug, py::object debug_extended) {
            // A fresh state per call keeps one map's settings out of the next. Fields are set by
            // name, so these lines need not follow the structure's member order.
            MapRenderState state;
            state.datasets_mod = datasets_mod;
            state.station_timeseries_obs = station_timeseries_obs;
            state.config = config;
            state.region = region;
            state.variable = variable;
            state.time_avg = time_avg;
            state.output_base = output_base;
            state.save_plot_formats = save_plot_formats;
            state.region_bounds = region_bounds;
            state.start_date = start_date;
            state.end_date = end_date;
            state.data_type = data_type;
            state.obs_type = obs_type;
            state.exp_name = exp_name;
            state.plot_file_base = plot_file_base;
            state.mod_type = mod_type;
            // Declared as py::object and converted here, since a pybind11 bool parameter rejects
            // some values, such as strings, with a TypeError before the body runs.
            state.use_collocation = truthy(use_collocation);
            state.use_mod = truthy(use_mod);
            state.use_obs = truthy(use_obs);
            state.use_burden = truthy(use_burden);
            state.use_zonal = truthy(use_zonal);
            state.use_meridional = truthy(use_meridional);
            // The unified limits and factor stay Python objects because they default to None,
            // which a double could not hold.
            state.unified_vmin = unified_vmin;
            state.unified_vmax = unified_vmax;
            state.unified_scale_factor = unified_scale_factor;
            state.debug = truthy(debug);
            state.debug_extended = truthy(debug_extended);
            plot_gridded_model_with_obs(state);
        },
        py::arg("datasets_mod"), py::arg("station_timeseries_obs"), py::arg("config"),
        py::arg("region"), py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
        py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
        py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("exp_name"),
        py::arg("plot_file_base") = py::none(), py::arg("mod_type") = py::none(),
        py::arg("use_collocation") = false, py::arg("use_mod") = true, py::arg("use_obs") = false,
        py::arg("use_burden") = false, py::arg("use_zonal") = false,
        py::arg("use_meridional") = false, py::arg("unified_vmin") = py::none(),
        py::arg("unified_vmax") = py::none(), py::arg("unified_scale_factor") = py::none(),
        py::arg("debug") = false, py::arg("debug_extended") = false,
        "Draw one gridded model field (an experiment, a burden, a difference or a collocated\n"
        "comparison) as a map with observations, colour bar, title, statistics and legend,\n"
        "saved in every format of save_plot_formats; zonal and meridional sections go to the\n"
        "section modules. Returns None.");
    // The collocation map driver calls this with keywords built from a dictionary, so a renamed
    // argument fails there at run time, not at compile time.
    m.def(
        "_load_collocation_data_from_file",
        [](py::object output_base, py::object model, py::object region, py::object station_suffix,
           py::object variable, py::object start_date, py::object end_date, py::object time_avg,
           py::object obs_type, py::object experiments, py::object config, py::object debug) {
            // Filled by position: the order here has to follow the member order of
            // CollocationFileRequest, and the compiler cannot notice two swapped objects.
            CollocationFileRequest request{output_base, model,       region,   station_suffix,
                                           variable,    start_date,  end_date, time_avg,
                                           obs_type,    experiments, config,   truthy(debug)};
            return load_collocation_data_from_file(request);
        },
        py::arg("output_base"), py::arg("model"), py::arg("region"), py::arg("station_suffix"),
        py::arg("variable"), py::arg("start_date"), py::arg("end_date"), py::arg("time_avg"),
        py::arg("obs_type"), py::arg("experiments"), py::arg("config"), py::arg("debug") = false,
        "Read back <base>_<model>_<obs suffix>_<var>_<S>-<E>_<tavg>_collocated_obs_mod_<exps>\n"
        "(config 'model' when set, else `model`); None with two warnings when it cannot be read.");
}

}  // namespace plixa::map_charts
