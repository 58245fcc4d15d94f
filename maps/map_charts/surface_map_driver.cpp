/*
 * Routes a surface map call either to a map of station observations or to model maps with their
 * differences. Observations are drawn alone only when use_obs is set and use_mod is not; with both
 * set, the model path runs and the observation table is not read. The model path works out a
 * common colour range, then puts file names, messages and keywords into a plan that the drawing
 * passes receive. Both paths take their settings from one MapRequest.
 */
#include <string>

#include "driver_support.hpp"
#include "map_drivers.hpp"
#include "map_support.hpp"
#include "model_map_passes.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_surface_map";

// A value the observation-only map cannot draw: none, or a list or mapping
// in place of a table.
bool not_a_table(py::handle value) {
    // Shields the later look at the empty attribute, which a list or dict does not have, so asking
    // for it would raise.
    return value.is_none() || py::isinstance<py::list>(value) || py::isinstance<py::dict>(value);
}

void observation_only(const MapRequest& request, py::object table) {
    if (not_a_table(table))
        table = module_attr("_load_observation_data_from_file")(
            "output_base"_a = request.output_base, "obs_type"_a = request.obs_type,
            "region"_a = request.region, "variable"_a = request.variable,
            "start_date"_a = request.start_date, "end_date"_a = request.end_date,
            "time_avg"_a = request.time_avg, "config"_a = request.config,
            "debug"_a = request.debug);
    // None is tested again because the loader may have replaced the table, and it must come first,
    // since None has no empty attribute.
    if (table.is_none() || truthy(table.attr("empty"))) {
        log::warning("No observation data available for obs-only surface map");
        return;
    }
    log::info("Plotting observation-only surface map (non-collocation mode)");
    module_attr("plot_obs_station_map")(
        "station_timeseries_obs"_a = table, "config"_a = request.config,
        "region"_a = request.region, "variable"_a = request.variable,
        "time_avg"_a = request.time_avg, "output_base"_a = request.output_base,
        "save_plot_formats"_a = request.save_plot_formats,
        "region_bounds"_a = request.region_bounds, "start_date"_a = request.start_date,
        "end_date"_a = request.end_date, "obs_type"_a = request.obs_type,
        "debug"_a = request.debug);
}

// The model maps and differences; false after an early refusal.
bool model_maps(const MapRequest& request, py::handle plot_avg) {
    // Both refusals come before the colour range, which is computed from the experiments and their
    // data. Returning false also makes plot_surface_map leave out its end line.
    if (!truthy(request.experiments)) {
        log::warning("No experiments provided for model-only surface map");
        return false;
    }
    if (!truthy(request.datasets_mod_by_exp)) {
        log::warning("No model data available for model-only surface map");
        return false;
    }
    // One colour range for the linear maps of all experiments.
    std::vector<py::object> range = unpack_exactly(
        module_attr("calculate_unified_colorbar_range")(
            "datasets_mod_by_exp"_a = request.datasets_mod_by_exp, "variable"_a = request.variable,
            "experiments"_a = request.experiments,
            "publication_style"_a =
                ConfigView(request.config).get("publication_style", py::bool_(false)),
            "region_bounds"_a = request.region_bounds,
            "model_level"_a = ConfigView(request.config).get("model_level"),
            "config"_a = request.config, "debug"_a = request.debug),
        2);

    // Model maps are named with plot_avg and difference maps with the request's time_avg, so the
    // averaging in the two kinds of file name can differ.
    auto file_base = [&](const MapPass& pass, bool difference) {
        return map_file_base(
            request, pass, difference ? "surface_diff" : "surface_mod", py::bool_(false),
            difference ? request.time_avg : py::reinterpret_borrow<py::object>(plot_avg));
    };
    MapPlan plan;
    // The names in braces are plain text at this point; nothing in this function fills them in.
    // The strings are assigned by position, so their order matters.
    plan.wording = {"Plotting model-only surface map{suffix} for experiment {exp}",
                    "Difference plots disabled by config (enable_diff_plots=False)",
                    "Computing difference plots (REF={ref}, publication_style={pub}, "
                    "enable_diff_plots={enable})",
                    "Plotting difference map{suffix}: {exp} - {ref}",
                    "[DIFF] Calling plot_gridded_model_with_obs for {exp}-{ref}{suffix} with "
                    "publication_style={pub}",
                    "[DIFF] Successfully completed surface diff plot: {base}",
                    "Error computing difference {exp} - {ref}: {message}"};
    // The callbacks refer to file_base, range and request by reference, so the plan may be used
    // only while this call is running.
    plan.model_file_base = [&](const MapPass& pass) { return file_base(pass, false); };
    plan.diff_file_base = [&](const MapPass& pass) { return file_base(pass, true); };
    plan.switches = [](const MapPass&, py::dict& keywords) {
        set_switches(keywords, py::bool_(false), py::bool_(true), false, false);
    };
    // The common colour range, for the linear model maps.
    plan.model_extras = [&](const MapPass& pass, py::dict& keywords) {
        // Both keywords are set in either case. With a common range of 0 to 80, a linear pass gets
        // 0 and 80, while a log pass gets None twice and is not tied to the linear limits.
        keywords["unified_vmin"] = pass.log_pass ? py::none() : range[0];
        keywords["unified_vmax"] = pass.log_pass ? py::none() : range[1];
    };
    draw_model_maps(request, plan);
    draw_difference_maps(request, plan);
    return true;
}

}  // namespace

void plot_surface_map(py::handle datasets_mod_by_exp, py::handle station_timeseries_obs,
                      py::handle config, py::handle region, py::handle variable,
                      py::handle time_avg, py::handle output_base, py::handle save_plot_formats,
                      py::handle region_bounds, py::handle start_date, py::handle end_date,
                      py::handle data_type, py::handle obs_type, py::handle mod_type,
                      py::handle experiments, bool use_mod, bool use_obs, py::handle plot_avg,
                      bool debug) {
    const MapRequest request = map_request(
        datasets_mod_by_exp, config, region, variable, time_avg, output_base, save_plot_formats,
        region_bounds, start_date, end_date, data_type, obs_type, mod_type, experiments, debug);
    if (request.debug) log::debug(start_line(kOperation));
    // This branch returns before the end line, even when the observation map was drawn.
    if (use_obs && !use_mod) {
        observation_only(request, py::reinterpret_borrow<py::object>(station_timeseries_obs));
        return;
    }
    // The model path is entered only if use_mod is set. With both flags false nothing is drawn,
    // and in debug mode the end line directly follows the start line.
    if (use_mod && !model_maps(request, plot_avg)) return;
    if (request.debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::map_charts
