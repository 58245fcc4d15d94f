/*
 * Exposes the station map drivers to Python: a map of locations and two maps of values, one fed
 * from a file and one from a table in memory. Each lambda hands its objects straight to the C++
 * function of the same name and converts debug alone. The helper that computes station means is
 * also published in a submodule, so it can be called without drawing anything. The three drivers
 * have similar but unequal argument lists, which matters to callers who pass arguments by
 * position.
 */
#include <pybind11/pybind11.h>

#include "map_drivers_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "station_maps.hpp"

namespace plixa::map_charts {

void register_station_maps(py::module_& m) {
    // The dates may be left out here, while the two value maps require them. debug comes before
    // exp and config in this entry, so a positional call written for one of the other maps does
    // not carry over.
    m.def(
        "station_location_map_plot_from_file",
        [](const py::object& data_file_base, const py::object& data_format,
           const py::object& region, const py::object& obs_type, const py::object& region_bounds,
           const py::object& plot_file_base, const py::object& save_plot_formats,
           const py::object& plot_title, const py::object& start_date, const py::object& end_date,
           const py::object& variable, const py::object& debug, const py::object& exp,
           const py::object& config) {
            // The call keeps the driver's own argument order, with the converted debug between
            // plain objects; two swapped objects would not be caught by the compiler.
            station_location_map_plot_from_file(data_file_base, data_format, region, obs_type,
                                                region_bounds, plot_file_base, save_plot_formats,
                                                plot_title, start_date, end_date, variable,
                                                truthy(debug), exp, config);
        },
        py::arg("data_file_base"), py::arg("data_format"), py::arg("region"), py::arg("obs_type"),
        py::arg("region_bounds"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
        py::arg("plot_title"), py::arg("start_date") = py::none(), py::arg("end_date") = py::none(),
        py::arg("variable") = py::none(), py::arg("debug") = false, py::arg("exp") = py::none(),
        py::arg("config") = py::none(),
        "Map of the stations of '<data_file_base>.<data_format>': one marker per distinct\n"
        "position, numbered labels on stations spread over the map, saved as\n"
        "'<plot_file_base>.<fmt>' per format.");

    // data_format is the extension of the file that is read; save_data_format is a separate
    // setting that defaults to None. Keep them apart in positional calls, where they are the
    // second and the fourteenth argument.
    m.def(
        "station_value_map_plot_from_file",
        [](const py::object& data_file_base, const py::object& data_format,
           const py::object& region, const py::object& obs_type, const py::object& time_avg,
           const py::object& region_bounds, const py::object& plot_file_base,
           const py::object& save_plot_formats, const py::object& plot_title,
           const py::object& start_date, const py::object& end_date, const py::object& variable,
           const py::object& exp, const py::object& save_data_format, const py::object& config,
           const py::object& debug) {
            station_value_map_plot_from_file(
                data_file_base, data_format, region, obs_type, time_avg, region_bounds,
                plot_file_base, save_plot_formats, plot_title, start_date, end_date, variable, exp,
                save_data_format, config, truthy(debug));
        },
        py::arg("data_file_base"), py::arg("data_format"), py::arg("region"), py::arg("obs_type"),
        py::arg("time_avg"), py::arg("region_bounds"), py::arg("plot_file_base"),
        py::arg("save_plot_formats"), py::arg("plot_title"), py::arg("start_date"),
        py::arg("end_date"), py::arg("variable") = py::none(), py::arg("exp") = py::none(),
        py::arg("save_data_format") = py::none(), py::arg("config") = py::none(),
        py::arg("debug") = false,
        "Map of one marker per station and series (observations, each experiment) at the\n"
        "station's mean over the rows of '<data_file_base>.<data_format>'; writes\n"
        "'<plot_file_base>_map_stats.csv' and '<plot_file_base>_map.<fmt>' per format.");

    // The table replaces data_file_base and data_format, and there is no exp argument, so
    // save_data_format directly follows variable. Rows are not averaged per station: a caller with
    // several rows for one station has to reduce them beforehand to get a single marker.
    m.def(
        "station_value_map_plot_from_dataframe",
        [](const py::object& df, const py::object& region, const py::object& obs_type,
           const py::object& time_avg, const py::object& region_bounds,
           const py::object& plot_file_base, const py::object& save_plot_formats,
           const py::object& plot_title, const py::object& start_date, const py::object& end_date,
           const py::object& variable, const py::object& save_data_format, const py::object& config,
           const py::object& debug) {
            station_value_map_plot_from_dataframe(df, region, obs_type, time_avg, region_bounds,
                                                  plot_file_base, save_plot_formats, plot_title,
                                                  start_date, end_date, variable, save_data_format,
                                                  config, truthy(debug));
        },
        py::arg("df"), py::arg("region"), py::arg("obs_type"), py::arg("time_avg"),
        py::arg("region_bounds"), py::arg("plot_file_base"), py::arg("save_plot_formats"),
        py::arg("plot_title"), py::arg("start_date"), py::arg("end_date"),
        py::arg("variable") = py::none(), py::arg("save_data_format") = py::none(),
        py::arg("config") = py::none(), py::arg("debug") = false,
        "The station value map of a table held in memory, one marker per row; writes\n"
        "'<plot_file_base>_map_stats.csv' and '<plot_file_base>_map.<fmt>' per format.");

    // def_submodule also stores the new module as an attribute of m, which keeps it alive after
    // this local handle is gone.
    py::module_ kernels =
        m.def_submodule("_driver_kernels", "The per-row steps of the station maps, alone.");
    // Bound without a lambda, so pybind11 matches the arguments against the C++ signature of
    // station_means itself; neither argument has a default.
    kernels.def("station_means", &station_means, py::arg("table"), py::arg("variable"),
                "Per value column of the variable: site_id, first lat and lon and mean value of\n"
                "every station (ascending identifiers); 'statistics': the observation row.");
}

}  // namespace plixa::map_charts
