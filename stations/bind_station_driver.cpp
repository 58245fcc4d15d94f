/*
 * Binds the three entry points of the station driver: the run of one variable, the task without a
 * variable, and the output of one time average. Each lambda packs its Python arguments into a
 * braced request and calls the driver function of the same name. Nothing is kept between calls,
 * and apart from debug, which becomes a C++ bool through truthy, the arguments travel on as Python
 * objects, so interpreting None or a format name is left to the driver.
 */
#include "plixa/core/objects.hpp"
#include "station_driver.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

void register_station_driver(py::module_& m) {
    // The py::arg names attach to the lambda's parameters by position. pybind11 checks their
    // number at compile time but not their order, so a new parameter has to go to the same place
    // in both lists.
    m.def(
        "process_station_variable",
        [](py::object show_station_timeseries, py::object var, py::object config,
           py::object datasets, py::object output_base, py::object save_data_format,
           py::object region, py::object data_type, py::object region_bounds,
           py::object readable_region, py::object suffix, py::object save_plot_formats,
           py::object start_date, py::object end_date, py::object time_averages, py::object debug,
           py::object exp, py::object stations) {
            // These eighteen values must stand in the request's own order. Seventeen are
            // py::object, so the compiler notices a misplaced debug at best, while a swap of, say,
            // region and data_type would go through silently.
            return process_station_variable(
                {show_station_timeseries, var, config, datasets, output_base, save_data_format,
                 region, data_type, region_bounds, readable_region, suffix, save_plot_formats,
                 start_date, end_date, time_averages, truthy(debug), exp, stations});
        },
        py::arg("show_station_timeseries"), py::arg("var"), py::arg("config"), py::arg("datasets"),
        py::arg("output_base"), py::arg("save_data_format"), py::arg("region"),
        py::arg("data_type"), py::arg("region_bounds"), py::arg("readable_region"),
        py::arg("suffix"), py::arg("save_plot_formats"), py::arg("start_date"), py::arg("end_date"),
        py::arg("time_averages"), py::arg("debug"), py::arg("exp") = py::none(),
        py::arg("stations") = py::none(),
        "The stations and values of one variable for the observations (exp None) or one\n"
        "experiment: read as config's load_station_timeseries_obs, show_station_map,\n"
        "use_station_file and use_collocation ask, the coordinate file\n"
        "'<output_base>_<suffix>', the station location map, and per time average the\n"
        "series file '<output_base>_<suffix>_<user_var>_<sdate>-<edate>_<tavg>' with its\n"
        "value map (first time average) and time-series figures. Returns (series, means)\n"
        "as read, or (None, None) when nothing was read. `stations` (a list of station\n"
        "records) stands in for the datasets' own stations when no station file is used.");
    m.def(
        "handle_station_map_without_variable",
        [](py::object config, py::object datasets, py::object start_date, py::object end_date,
           py::object region_bounds, py::object readable_region, py::object output_base,
           py::object save_data_format, py::object suffix, py::object region, py::object data_type,
           py::object save_plot_formats, py::object debug) {
            // The order differs from process_station_variable: here region_bounds and
            // readable_region come before output_base, and region and data_type follow suffix.
            // Copying an argument list from one binding to the other would therefore mix up fields
            // without a compile error.
            return handle_station_map_without_variable({config, datasets, start_date, end_date,
                                                        region_bounds, readable_region, output_base,
                                                        save_data_format, suffix, region, data_type,
                                                        save_plot_formats, truthy(debug)});
        },
        py::arg("config"), py::arg("datasets"), py::arg("start_date"), py::arg("end_date"),
        py::arg("region_bounds"), py::arg("readable_region"), py::arg("output_base"),
        py::arg("save_data_format"), py::arg("suffix"), py::arg("region"), py::arg("data_type"),
        py::arg("save_plot_formats"), py::arg("debug") = false,
        "A task without a variable: the station list's coordinate file and location map.\n"
        "Returns an empty mapping.");
    // Unlike the two bindings above, this one returns None to Python, since its lambda has no
    // return value. Its results are the files and figures it leaves behind.
    m.def(
        "save_and_plot_station_data",
        [](py::object station_timeseries, py::object output_base, py::object save_data_format,
           py::object region, py::object data_type, py::object tavg, py::object suffix2,
           py::object region_bounds, py::object save_plot_formats, py::object readable_region,
           py::object sdate, py::object edate, py::object var, py::object debug, py::object config,
           py::object exp, py::object use_collocation, py::object generate_value_map,
           py::object show_plots) {
            // Here save_plot_formats comes before readable_region, the reverse of
            // process_station_variable. generate_value_map and show_plots are switches like debug
            // but stay Python objects in the request, so their truth value is not taken at this
            // point.
            save_and_plot_station_data({station_timeseries, output_base, save_data_format, region,
                                        data_type, tavg, suffix2, region_bounds, save_plot_formats,
                                        readable_region, sdate, edate, var, truthy(debug), config,
                                        exp, use_collocation, generate_value_map, show_plots});
        },
        py::arg("station_timeseries"), py::arg("output_base"), py::arg("save_data_format"),
        py::arg("region"), py::arg("data_type"), py::arg("tavg"), py::arg("suffix2"),
        py::arg("region_bounds"), py::arg("save_plot_formats"), py::arg("readable_region"),
        py::arg("sdate"), py::arg("edate"), py::arg("var"), py::arg("debug"), py::arg("config"),
        py::arg("exp") = py::none(), py::arg("use_collocation") = py::none(),
        py::arg("generate_value_map") = true, py::arg("show_plots") = true,
        "One time average: the series file '<output_base>_<suffix2>' ('_mod_<exp>' for an\n"
        "experiment; none in collocation mode or for 'mean' of 'mod_tavg'), then, with\n"
        "show_plots, the station value map (generate_value_map) and the time-series\n"
        "figures (not for 'mean' or 'mod_tavg').");
}

}  // namespace plixa::stations
