/*
 * Draws the map of observed station values by way of a data file: the table is checked, its value
 * column brought to the name with "_obs", the table saved under the plot's file base, and the
 * plotting function then reads that file back. The save is left out when the table came from this
 * very file, which its source_file attribute tells. Unusable input ends in a warning and a plain
 * return, while an error during saving or drawing is logged and raised again.
 */
#include <string>

#include "driver_support.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "section_maps.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_obs_station_map";

// Whether `path` names the same file as `other` (both made absolute).
bool same_file(py::handle path, const std::string& other) {
    // abspath works on the text of a path: "./out/a.csv" and "out/a.csv" agree, but a symbolic
    // link is not followed to its target.
    py::handle absolute = cached_attr("os.path", "abspath");
    return py_str(absolute(path)) == py_str(absolute(other));
}

}  // namespace

void plot_obs_station_map(py::handle station_timeseries_obs, py::handle config, py::handle region,
                          py::handle variable, py::handle time_avg, py::handle output_base,
                          py::handle save_plot_formats, py::handle region_bounds,
                          py::handle start_date, py::handle end_date, py::handle obs_type,
                          bool debug) {
    if (debug) log::debug(start_line(kOperation));
    if (!py::isinstance(station_timeseries_obs, cached_attr("pandas", "DataFrame"))) {
        log::warning("Observation data is not a DataFrame: " +
                     text(py::type::of(station_timeseries_obs)));
        return;
    }
    // Work goes on in a copy, so the caller's table keeps its column names.
    py::object table = station_timeseries_obs.attr("copy")();
    const std::string name = text(variable);
    py::str column(name + "_obs");
    // For "o3" a column "o3_obs" is taken first; only without it is a plain "o3" renamed to
    // "o3_obs". With neither there is nothing to map.
    if (!table.attr("columns").contains(column)) {
        if (!table.attr("columns").contains(variable)) {
            log::warning("Could not find obs column for variable '" + name + "' in DataFrame");
            return;
        }
        py::dict renamed;
        renamed[variable] = column;
        table = table.attr("rename")("columns"_a = renamed);
    }
    // An empty table would be neither saved nor drawn; the map would show
    // whatever file an earlier run left under the same name.
    if (py::len(table) == 0) {
        log::warning("No observation rows for variable '" + name + "': nothing to save or draw");
        return;
    }
    py::object format = ConfigView(config).get("save_data_format", "csv");
    py::object base = module_attr("get_plot_file_base")(
        "output_base"_a = output_base, "config"_a = config, "region"_a = region,
        "variable"_a = variable, "time_avg"_a = time_avg, "start_date"_a = start_date,
        "end_date"_a = end_date, "obs_type"_a = obs_type, "mod_type"_a = py::none(),
        "experiments"_a = py::none(), "exp_name"_a = py::none(), "use_collocation"_a = false,
        "use_tavg"_a = ConfigView(config).get("use_tavg", py::bool_(false)),
        "data_type"_a = py::none());
    // The base may lie in a directory that does not exist yet. This runs before the guarded part,
    // so an error here reaches the caller without the handler's log lines.
    make_parent_directories(base);

    guarded(
        [&] {
            const std::string data_file = text(base) + "." + text(format);
            // A table read from this very file is not written over it: a
            // NetCDF station file keeps its units and attributes.
            py::object source = station_timeseries_obs.attr("attrs").attr("get")("source_file");
            // The loader writes source_file as name, dot and format, the same form as data_file
            // here, so the two can be compared directly. A table without a source is saved in any
            // case, since the plot below reads the file and not the table.
            if (source.is_none() || !same_file(source, data_file))
                module_attr("save_data")("df"_a = table, "output_file_base"_a = base,
                                         "save_format"_a = format, "debug"_a = debug);
            const std::string region_name = text(module_attr("get_readable_region_name")(region));
            const std::string title = region_name + ": Observation (" + text(obs_type) +
                                      ") \u2014 " + strftime(start_date, "%Y-%m-%d") + " to " +
                                      strftime(end_date, "%Y-%m-%d") + " (" + text(time_avg) + ")";
            // Data and plots share one base and differ in their extensions; the format passed on
            // must be the one used for saving, or the file just written would not be found.
            module_attr("station_value_map_plot_from_file")(
                "data_file_base"_a = base, "plot_file_base"_a = base, "data_format"_a = format,
                "save_data_format"_a = format, "region"_a = region, "obs_type"_a = obs_type,
                "time_avg"_a = time_avg, "region_bounds"_a = region_bounds,
                "save_plot_formats"_a = save_plot_formats, "start_date"_a = start_date,
                "end_date"_a = end_date, "config"_a = config, "variable"_a = variable,
                "debug"_a = debug, "plot_title"_a = title);
            // The value is not used; it gives both callables the same return type.
            return 0;
        },
        [&](const Failure& failure) -> int {
            log::error("Error in plot_obs_station_map: " + failure.message());
            if (debug) log::debug(format_traceback(failure.value));
            // The error goes on to the caller, so the closing debug line below marks a completed
            // run only.
            reraise(failure);
        });
    if (debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::map_charts
