/*
 * Exposes the map drivers to Python: surface, collocation and burden maps, a dispatcher that picks
 * one driver from the request's switches, and the reader of station files. The lambdas pass data,
 * config and names through as Python objects and turn switches into bools where the driver takes
 * bools. The dispatcher is the exception, since it converts the three switches that select a kind
 * of map and hands the rest on unconverted. The plotting entries return None, so their result is
 * the files and log messages that the drivers produce.
 */
#include <pybind11/pybind11.h>

#include "map_drivers.hpp"
#include "map_drivers_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "station_loaders.hpp"

namespace plixa::map_charts {

void register_map_drivers(py::module_& m) {
    // Bound directly, without a lambda, so debug is converted according to the loader's own
    // signature rather than by truthy as in the plotting entries below. A None result is the sign
    // of an unreadable file, and callers have to test for it.
    m.def("_load_observation_data_from_file", &load_observation_data_from_file,
          py::arg("output_base"), py::arg("obs_type"), py::arg("region"), py::arg("variable"),
          py::arg("start_date"), py::arg("end_date"), py::arg("time_avg"), py::arg("config"),
          py::arg("debug") = false,
          "The observation station file of a run, '<output_base>_<obs_suffix>_<variable>_\n"
          "<start>-<end>_<time_avg>.<save_data_format>', as a table (attrs['source_file']\n"
          "names the file); None when it cannot be read (logged).");

    // The first fifteen arguments are the same, in the same order, as those of
    // plot_surface_collocation_map. The sixteenth differs: here it is use_mod, there it is debug.
    // A call that passes the optional arguments by position therefore cannot be moved from one to
    // the other. The defaults ask for model maps without observations.
    m.def(
        "plot_surface_map",
        [](const py::object& datasets_mod_by_exp, const py::object& station_timeseries_obs,
           const py::object& config, const py::object& region, const py::object& variable,
           const py::object& time_avg, const py::object& output_base,
           const py::object& save_plot_formats, const py::object& region_bounds,
           const py::object& start_date, const py::object& end_date, const py::object& data_type,
           const py::object& obs_type, const py::object& mod_type, const py::object& experiments,
           const py::object& use_mod, const py::object& use_obs, const py::object& plot_avg,
           const py::object& debug) {
            // The switches are tested in a fixed order, debug, use_mod, use_obs, before the driver
            // is entered. An object whose truth cannot be decided, such as a NumPy array with
            // several elements, is thus tested before any map is drawn.
            const bool verbose = truthy(debug);
            const bool models = truthy(use_mod);
            const bool observations = truthy(use_obs);
            // models and observations are adjacent bools, and the arguments before them are all
            // Python objects, so the compiler would not catch an exchange within either group.
            // plot_avg stays a Python object, the string "avg" unless the caller gives another
            // value.
            plot_surface_map(datasets_mod_by_exp, station_timeseries_obs, config, region, variable,
                             time_avg, output_base, save_plot_formats, region_bounds, start_date,
                             end_date, data_type, obs_type, mod_type, experiments, models,
                             observations, plot_avg, verbose);
        },
        py::arg("datasets_mod_by_exp"), py::arg("station_timeseries_obs"), py::arg("config"),
        py::arg("region"), py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
        py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
        py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("mod_type"),
        py::arg("experiments"), py::arg("use_mod") = true, py::arg("use_obs") = false,
        py::arg("plot_avg") = "avg", py::arg("debug") = false,
        "Surface maps: the observation-only station map (use_obs without use_mod), or every\n"
        "experiment's model map per scale pass and every other experiment minus the last\n"
        "one (enable_diff_plots).");

    // There is no use_mod or use_obs here, because this kind of map shows both by definition.
    // station_timeseries_obs has no default, so a caller who wants the collocated file read from
    // disk has to pass None explicitly.
    m.def(
        "plot_surface_collocation_map",
        [](const py::object& datasets_mod_by_exp, const py::object& station_timeseries_obs,
           const py::object& config, const py::object& region, const py::object& variable,
           const py::object& time_avg, const py::object& output_base,
           const py::object& save_plot_formats, const py::object& region_bounds,
           const py::object& start_date, const py::object& end_date, const py::object& data_type,
           const py::object& obs_type, const py::object& mod_type, const py::object& experiments,
           const py::object& debug) {
            // debug is the one argument converted. The others are passed by reference to the
            // caller's objects, so a change the driver made to one of them would be visible in
            // Python.
            plot_surface_collocation_map(datasets_mod_by_exp, station_timeseries_obs, config,
                                         region, variable, time_avg, output_base, save_plot_formats,
                                         region_bounds, start_date, end_date, data_type, obs_type,
                                         mod_type, experiments, truthy(debug));
        },
        py::arg("datasets_mod_by_exp"), py::arg("station_timeseries_obs"), py::arg("config"),
        py::arg("region"), py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
        py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
        py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("mod_type"),
        py::arg("experiments"), py::arg("debug") = false,
        "Every experiment's surface map with the collocated observations on top (the\n"
        "collocated file is read when no table is given).");

    // Takes the arguments of the surface maps without the station table, so config is second here
    // and third there. Positional calls shift by one from that point on.
    m.def(
        "plot_burden_map",
        [](const py::object& datasets_mod_by_exp, const py::object& config,
           const py::object& region, const py::object& variable, const py::object& time_avg,
           const py::object& output_base, const py::object& save_plot_formats,
           const py::object& region_bounds, const py::object& start_date,
           const py::object& end_date, const py::object& data_type, const py::object& obs_type,
           const py::object& mod_type, const py::object& experiments, const py::object& debug) {
            // obs_type is still required and passed on, although a burden map is given no station
            // table. As above, debug alone becomes a bool.
            plot_burden_map(datasets_mod_by_exp, config, region, variable, time_avg, output_base,
                            save_plot_formats, region_bounds, start_date, end_date, data_type,
                            obs_type, mod_type, experiments, truthy(debug));
        },
        py::arg("datasets_mod_by_exp"), py::arg("config"), py::arg("region"), py::arg("variable"),
        py::arg("time_avg"), py::arg("output_base"), py::arg("save_plot_formats"),
        py::arg("region_bounds"), py::arg("start_date"), py::arg("end_date"), py::arg("data_type"),
        py::arg("obs_type"), py::arg("mod_type"), py::arg("experiments"), py::arg("debug") = false,
        "Burden (vertical integral) maps of every experiment per scale pass and of every other\n"
        "experiment minus the last one.");

    // debug, use_mod and use_obs go on to the chosen driver as they came;
    // debug_extended is taken and not used.
    m.def(
        "process_model_obs_map",
        [](const py::object& datasets_mod_by_exp, const py::object& station_timeseries_obs,
           const py::object& config, const py::object& region, const py::object& variable,
           const py::object& time_avg, const py::object& output_base,
           const py::object& save_plot_formats, const py::object& region_bounds,
           const py::object& start_date, const py::object& end_date, const py::object& data_type,
           const py::object& obs_type, const py::object& mod_type,
           const py::object& use_collocation, const py::object& use_mod, const py::object& use_obs,
           const py::object& use_burden, const py::object& use_zonal, const py::object& experiments,
           const py::object& debug, const py::object& /*debug_extended*/) {
            // These three switches select the driver, so they are settled here, in this order,
            // before dispatch. With all of them left at false the request falls through to the
            // surface maps, for which use_mod and use_obs then decide what is drawn.
            const bool collocation = truthy(use_collocation);
            const bool burden = truthy(use_burden);
            const bool zonal = truthy(use_zonal);
            // Bools and Python objects alternate in this list: collocation, burden and zonal are
            // bools, whereas use_mod, use_obs and debug are objects. Putting one kind in the
            // other's place fails to compile, but exchanging burden with zonal, or use_mod with
            // use_obs, does not. experiments comes after the switches here, while in the drivers
            // bound above it follows mod_type; mod_type and experiments may also be left out,
            // which passes None.
            process_model_obs_map(datasets_mod_by_exp, station_timeseries_obs, config, region,
                                  variable, time_avg, output_base, save_plot_formats, region_bounds,
                                  start_date, end_date, data_type, obs_type, mod_type, collocation,
                                  use_mod, use_obs, burden, zonal, experiments, debug);
        },
        py::arg("datasets_mod_by_exp"), py::arg("station_timeseries_obs"), py::arg("config"),
        py::arg("region"), py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
        py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
        py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"),
        py::arg("mod_type") = py::none(), py::arg("use_collocation") = false,
        py::arg("use_mod") = true, py::arg("use_obs") = false, py::arg("use_burden") = false,
        py::arg("use_zonal") = false, py::arg("experiments") = py::none(), py::arg("debug") = false,
        py::arg("debug_extended") = false,
        "One map driver by the request's switches: zonal sections, burden maps, surface\n"
        "collocation maps, else surface maps.");
}

}  // namespace plixa::map_charts
