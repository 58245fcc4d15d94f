#include <string>

#include "driver_support.hpp"
#include "map_drivers.hpp"
#include "map_support.hpp"
#include "model_map_passes.hpp"
#include "plixa/core.hpp"

namespace plixa::maps {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_burden_map";

}  // namespace

void plot_burden_map(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                     py::handle variable, py::handle time_avg, py::handle output_base,
                     py::handle save_plot_formats, py::handle region_bounds,
                     py::handle start_date, py::handle end_date, py::handle data_type,
                     py::handle obs_type, py::handle mod_type, py::handle experiments,
                     py::handle debug) {
    auto kept = [](py::handle value) { return py::reinterpret_borrow<py::object>(value); };
    const MapRequest request{kept(datasets_mod_by_exp), kept(config),        kept(region),
                             kept(variable),            kept(time_avg),      kept(output_base),
                             kept(save_plot_formats),   kept(region_bounds), kept(start_date),
                             kept(end_date),            kept(data_type),     kept(obs_type),
                             kept(mod_type),            kept(experiments),   truthy(debug)};
    if (request.debug) log::debug(start_line(kOperation));
    if (!truthy(request.experiments)) {
        log::warning("No experiments provided for burden map");
        return;
    }
    if (!truthy(request.datasets_mod_by_exp)) {
        log::warning("No model data available for plot_burden_map");
        return;
    }
    py::object use_collocation = config_get(request.config, "use_collocation", py::bool_(false));

    // The model name and station suffix are read anew for every map.
    auto file_base = [&](const MapPass& pass, bool difference) {
        py::list names;
        names.append(pass.experiment);
        if (difference) names.append(pass.reference);
        return module_attr("construct_map_filename")(
            "output_base"_a = request.output_base,
            "model"_a = config_get(request.config, "model", py::str("ifs")), "region"_a = request.region,
            "station_suffix"_a = config_get(request.config, "station_suffix", py::str("_station-locations")),
            "variable"_a = request.variable, "start_date"_a = request.start_date,
            "end_date"_a = request.end_date, "time_avg"_a = request.time_avg,
            "obs_type"_a = request.obs_type, "experiments"_a = names,
            "plot_type"_a = difference ? "burden_diff" : "burden_mod", "is_diff"_a = difference,
            "use_collocation"_a = use_collocation, "use_log_scale"_a = pass.log_pass,
            "use_normalized_scale"_a = pass.normalised, "config"_a = request.config);
    };
    auto switches = [&](py::dict& keywords, bool difference) {
        keywords["use_collocation"] = use_collocation;
        keywords["use_mod"] = true;
        keywords["use_obs"] = false;
        keywords["use_burden"] = true;
        keywords["use_zonal"] = false;
        if (difference) {
            keywords["unified_vmin"] = py::none();
            keywords["unified_vmax"] = py::none();
        }
    };
    MapPlan plan;
    plan.burden = true;
    plan.wording = {"Plotting burden map{suffix} for experiment {exp}",
                    "Burden difference plots disabled by config (enable_diff_plots=False)",
                    "Computing difference plots for burden maps (REF={ref}, publication_style={pub}, "
                    "enable_diff_plots={enable})",
                    "Plotting difference burden map{suffix}: {exp} - {ref}",
                    "[DIFF] Calling plot_gridded_model_with_obs for burden {exp}-{ref} with "
                    "publication_style={pub}",
                    "[DIFF] Successfully completed burden diff plot: {base}",
                    "Error computing burden difference {exp} - {ref}: {message}"};
    plan.model_file_base = [&](const MapPass& pass) { return file_base(pass, false); };
    plan.diff_file_base = [&](const MapPass& pass) { return file_base(pass, true); };
    plan.model_switches = [&](const MapPass&, py::dict& k) { switches(k, false); };
    plan.diff_switches = [&](const MapPass&, py::dict& k) { switches(k, true); };
    draw_model_maps(request, plan);
    draw_difference_maps(request, plan);
    if (request.debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::maps
