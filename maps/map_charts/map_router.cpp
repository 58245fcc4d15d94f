/*
 * Picks one map driver per request and calls it with keyword arguments. If a collocated request
 * comes without observations, it first looks for a saved file and reads it. It then stops with a
 * warning when there are neither observations nor model data. Otherwise the switches are tested in
 * a fixed order (zonal, burden, collocation, surface) and only the first match runs. The drivers
 * are fetched by name through module_attr at the time of the call.
 */
#include <string>

#include "driver_support.hpp"
#include "map_drivers.hpp"
#include "map_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "process_model_obs_map (ROUTER)";

// The first saved observation file of a collocated request: the output
// base taken literally (only the pattern's own "*" are wildcards), CSV
// matches before NetCDF ones, each in sorted order.
py::object first_observation_file(py::handle output_base, py::handle variable) {
    const std::string base = py_str(cached_attr("glob", "escape")(py_str(output_base)));
    for (const char* ending : {"_obs.csv", "_obs.nc"}) {
        // For base out/run and variable O3 the first pattern is out/run_*collocated*O3_obs.csv.
        // The NetCDF pattern is tried only if no CSV file matches.
        py::list matches =
            cached_attr("glob", "glob")(base + "_*collocated*" + py_str(variable) + ending);
        // glob returns matches in no fixed order; sorting makes the choice of the first one
        // repeatable.
        matches.attr("sort")();
        if (py::len(matches) > 0) return matches[0];
    }
    return py::none();
}

// Returns None after a warning when reading fails, so the router can still draw the models alone.
py::object read_observation_file(py::handle path, bool debug) {
    const std::string name = py_str(path);
    const std::string file_name = py_str(cached_attr("os.path", "basename")(path));
    return guarded(
        [&]() -> py::object {
            const std::string extension =
                py_lower(py_str(cached_attr("os.path", "splitext")(path)[py::int_(1)]));
            // Any extension other than .csv is read as NetCDF.
            const std::string format = extension == ".csv" ? "csv" : "nc";
            // read_data is given the path without its extension and the format apart:
            // out/run_collocated_O3_obs.csv becomes out/run_collocated_O3_obs with format csv.
            std::string stem = name;
            if (ends_with(stem, ".csv"))
                stem.resize(stem.size() - 4);
            else if (ends_with(stem, ".nc"))
                stem.resize(stem.size() - 3);
            py::object table = module_attr("read_data")(
                stem, "data_format"_a = format, "return_units"_a = false, "debug"_a = debug);
            if (!table.is_none() && py::len(table) > 0)
                log::info("Loaded observation data from collocated file: " + file_name);
            // An empty or None table is returned as it is, without the info message; the caller's
            // observations_present decides what it means.
            return table;
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Could not read obs file " + file_name + ": " + failure.message());
            return py::none();
        });
}

// Only data frames and dicts are judged by their length. Any other object that is not None counts
// as present, even an empty list.
bool observations_present(py::handle table) {
    if (table.is_none()) return false;
    if (py::isinstance(table, cached_attr("pandas", "DataFrame")) ||
        py::isinstance<py::dict>(table))
        return py::len(table) > 0;
    return true;
}

}  // namespace

void process_model_obs_map(py::handle datasets_mod_by_exp, py::handle station_timeseries_obs,
                           py::handle config, py::handle region, py::handle variable,
                           py::handle time_avg, py::handle output_base,
                           py::handle save_plot_formats, py::handle region_bounds,
                           py::handle start_date, py::handle end_date, py::handle data_type,
                           py::handle obs_type, py::handle mod_type, bool use_collocation,
                           py::handle use_mod, py::handle use_obs, bool use_burden, bool use_zonal,
                           py::handle experiments, py::handle debug) {
    const bool verbose = truthy(debug);
    if (verbose) log::debug(start_line(kOperation));
    py::object table = py::reinterpret_borrow<py::object>(station_timeseries_obs);
    // Only None starts the search. An empty table passed by the caller is kept and not replaced
    // from disk.
    if (table.is_none() && use_collocation) {
        py::object match = first_observation_file(output_base, variable);
        if (!match.is_none()) table = read_observation_file(match, verbose);
    }
    const bool models = !datasets_mod_by_exp.is_none() && py::len(datasets_mod_by_exp) > 0;
    if (!observations_present(table) && !models) {
        log::warning("No observation or model data available for map plotting");
        // Leaves without the closing debug line, as no driver has run.
        return;
    }
    // These keywords go to every driver, so each must accept all of these names. Zonal and burden
    // maps get nothing more; the other two branches add the observations.
    py::dict common("datasets_mod_by_exp"_a = datasets_mod_by_exp, "config"_a = config,
                    "region"_a = region, "variable"_a = variable, "time_avg"_a = time_avg,
                    "output_base"_a = output_base, "save_plot_formats"_a = save_plot_formats,
                    "region_bounds"_a = region_bounds, "start_date"_a = start_date,
                    "end_date"_a = end_date, "data_type"_a = data_type, "obs_type"_a = obs_type,
                    "mod_type"_a = mod_type, "experiments"_a = experiments, "debug"_a = debug);
    // Used only in the log messages; None or an empty experiments value counts as 0.
    const std::string count = std::to_string(truthy(experiments) ? py::len(experiments) : 0);
    // The order of the tests settles requests with several switches on: with use_burden and
    // use_collocation both true the burden map is drawn, and observations loaded above are not
    // passed on.
    if (use_zonal) {
        log::info("Routing to plot_zonal_map (experiments=" + count + ")");
        module_attr("plot_zonal_map")(**common);
    } else if (use_burden) {
        log::info("Routing to plot_burden_map (experiments=" + count + ")");
        module_attr("plot_burden_map")(**common);
    } else if (use_collocation) {
        log::info("Routing to plot_surface_collocation_map (experiments=" + count + ")");
        // This is the local table, which may have been loaded from a file, not the argument the
        // router received. It can be None or empty when only model data exist.
        common["station_timeseries_obs"] = table;
        module_attr("plot_surface_collocation_map")(**common);
    } else {
        log::info(std::string("Routing to plot_surface_map (use_mod=") +
                  flag_text(truthy(use_mod)) + ", use_obs=" + flag_text(truthy(use_obs)) +
                  ", experiments=" + count + ")");
        common["station_timeseries_obs"] = table;
        common["use_mod"] = use_mod;
        common["use_obs"] = use_obs;
        module_attr("plot_surface_map")(**common);
    }
    if (verbose) log::debug(end_line(kOperation));
}

}  // namespace plixa::map_charts
