#include <string>

#include "driver_support.hpp"
#include "map_drivers.hpp"
#include "map_support.hpp"
#include "model_map_passes.hpp"
#include "plixa/core.hpp"

namespace plixa::maps {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_surface_map";

// A value the observation-only map cannot draw: none, or a list or mapping
// in place of a table.
bool not_a_table(py::handle value) {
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
    if (table.is_none() || truthy(table.attr("empty"))) {
        log::warning("No observation data available for obs-only surface map");
        return;
    }
    log::info("Plotting observation-only surface map (non-collocation mode)");
    module_attr("plot_obs_station_map")(
        "station_timeseries_obs"_a = table, "config"_a = request.config, "region"_a = request.region,
        "variable"_a = request.variable, "time_avg"_a = request.time_avg,
        "output_base"_a = request.output_base, "save_plot_formats"_a = request.save_plot_formats,
        "region_bounds"_a = request.region_bounds, "start_date"_a = request.start_date,
        "end_date"_a = request.end_date, "obs_type"_a = request.obs_type, "debug"_a = request.debug);
}

// The model maps and differences; false after an early refusal.
bool model_maps(const MapRequest& request, py::handle plot_avg, const py::object& model,
                const py::object& station_suffix) {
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
            "publication_style"_a = config_get(request.config, "publication_style", py::bool_(false)),
            "region_bounds"_a = request.region_bounds,
            "model_level"_a = config_get(request.config, "model_level"), "config"_a = request.config,
            "debug"_a = request.debug),
        2);

    auto file_base = [&](const MapPass& pass, bool difference) {
        py::list names;
        names.append(pass.experiment);
        if (difference) names.append(pass.reference);
        return module_attr("construct_map_filename")(
            "output_base"_a = request.output_base, "model"_a = model, "region"_a = request.region,
            "station_suffix"_a = station_suffix, "variable"_a = request.variable,
            "start_date"_a = request.start_date, "end_date"_a = request.end_date,
            "time_avg"_a = difference ? request.time_avg : py::reinterpret_borrow<py::object>(plot_avg),
            "obs_type"_a = request.obs_type, "experiments"_a = names,
            "plot_type"_a = difference ? "surface_diff" : "surface_mod", "is_diff"_a = difference,
            "use_collocation"_a = false, "use_log_scale"_a = pass.log_pass,
            "use_normalized_scale"_a = pass.normalised, "config"_a = request.config);
    };
    auto switches = [&](const MapPass& pass, py::dict& keywords, bool difference) {
        keywords["use_collocation"] = false;
        keywords["use_mod"] = true;
        keywords["use_obs"] = false;
        keywords["use_burden"] = false;
        keywords["use_zonal"] = false;
        const bool common_range = !difference && !pass.log_pass;
        keywords["unified_vmin"] = common_range ? range[0] : py::none();
        keywords["unified_vmax"] = common_range ? range[1] : py::none();
    };
    MapPlan plan;
    plan.wording = {"Plotting model-only surface map{suffix} for experiment {exp}",
                    "Difference plots disabled by config (enable_diff_plots=False)",
                    "Computing difference plots (REF={ref}, publication_style={pub}, "
                    "enable_diff_plots={enable})",
                    "Plotting difference map{suffix}: {exp} - {ref}",
                    "[DIFF] Calling plot_gridded_model_with_obs for {exp}-{ref}{suffix} with "
                    "publication_style={pub}",
                    "[DIFF] Successfully completed surface diff plot: {base}",
                    "Error computing difference {exp} - {ref}: {message}"};
    plan.model_file_base = [&](const MapPass& pass) { return file_base(pass, false); };
    plan.diff_file_base = [&](const MapPass& pass) { return file_base(pass, true); };
    plan.model_switches = [&](const MapPass& pass, py::dict& k) { switches(pass, k, false); };
    plan.diff_switches = [&](const MapPass& pass, py::dict& k) { switches(pass, k, true); };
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
                      py::handle experiments, py::handle use_mod, py::handle use_obs,
                      py::handle plot_avg, py::handle debug) {
    auto kept = [](py::handle value) { return py::reinterpret_borrow<py::object>(value); };
    MapRequest request{kept(datasets_mod_by_exp), kept(config),         kept(region),
                       kept(variable),            kept(time_avg),       kept(output_base),
                       kept(save_plot_formats),   kept(region_bounds),  kept(start_date),
                       kept(end_date),            kept(data_type),      kept(obs_type),
                       kept(mod_type),            kept(experiments),    truthy(debug)};
    if (request.debug) log::debug(start_line(kOperation));
    py::object model = config_get(request.config, "model", py::str("ifs"));
    py::object station_suffix = config_get(request.config, "station_suffix", py::str("_station-locations"));
    const bool models = truthy(use_mod), observations = truthy(use_obs);
    if (observations && !models) {
        observation_only(request, kept(station_timeseries_obs));
        return;
    }
    if (models && !model_maps(request, plot_avg, model, station_suffix)) return;
    if (request.debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::maps
