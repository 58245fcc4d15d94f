#include <string>

#include "driver_support.hpp"
#include "map_support.hpp"
#include "model_map_passes.hpp"
#include "plixa/core.hpp"
#include "section_maps.hpp"

namespace plixa::maps {
namespace {

using namespace pybind11::literals;

}  // namespace

void plot_cross_section_map(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                            py::handle variable, py::handle time_avg, py::handle output_base,
                            py::handle save_plot_formats, py::handle region_bounds,
                            py::handle start_date, py::handle end_date, py::handle data_type,
                            py::handle obs_type, py::handle mod_type, py::handle experiments,
                            py::handle cross_section_type, py::handle debug) {
    auto kept = [](py::handle value) { return py::reinterpret_borrow<py::object>(value); };
    const MapRequest request{kept(datasets_mod_by_exp), kept(config),        kept(region),
                             kept(variable),            kept(time_avg),      kept(output_base),
                             kept(save_plot_formats),   kept(region_bounds), kept(start_date),
                             kept(end_date),            kept(data_type),     kept(obs_type),
                             kept(mod_type),            kept(experiments),   truthy(debug)};
    const std::string type = text(cross_section_type);
    const std::string operation = "plot_cross_section_map (" + type + ")";
    if (request.debug) log::debug(start_line(operation));
    if (!truthy(request.experiments)) {
        log::warning("No experiments provided for " + type + " map");
        return;
    }
    if (!truthy(request.datasets_mod_by_exp)) {
        log::warning("No model data available for plot_" + type + "_map");
        return;
    }
    py::object use_collocation = config_get(request.config, "use_collocation", py::bool_(false));
    const bool zonal = text_equals(cross_section_type, "zonal");
    const bool meridional = text_equals(cross_section_type, "meridional");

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
            "plot_type"_a = type + (difference ? "_diff" : "_mod"), "is_diff"_a = difference,
            "use_collocation"_a = use_collocation, "use_log_scale"_a = pass.log_pass,
            "use_normalized_scale"_a = pass.normalised, "config"_a = request.config);
    };
    auto switches = [&](py::dict& keywords, bool difference) {
        keywords["use_collocation"] = use_collocation;
        keywords["use_mod"] = config_given(request.config)
                                  ? config_get(request.config, "use_mod", py::bool_(true))
                                  : py::object(py::bool_(true));
        keywords["use_obs"] = false;
        keywords["use_burden"] = false;
        keywords["use_zonal"] = zonal;
        keywords["use_meridional"] = meridional;
        if (difference) {
            keywords["unified_vmin"] = py::none();
            keywords["unified_vmax"] = py::none();
        }
    };
    const std::string capitalised = py_str(py::str(type).attr("capitalize")());
    MapPlan plan;
    plan.wording = {"Plotting " + type + " map{suffix} for experiment {exp}",
                    capitalised + " difference plots disabled by config (enable_diff_plots=False)",
                    "Computing difference plots for " + type +
                        " maps (REF={ref}, publication_style={pub}, enable_diff_plots={enable})",
                    "Plotting difference " + type + " map{suffix}: {exp} - {ref}",
                    "[DIFF] Calling plot_gridded_model_with_obs for " + type +
                        " {exp}-{ref} with publication_style={pub}",
                    "[DIFF] Successfully completed " + type + " diff plot: {base}",
                    "Error computing " + type + " difference {exp} - {ref}: {message}"};
    plan.model_file_base = [&](const MapPass& pass) { return file_base(pass, false); };
    plan.diff_file_base = [&](const MapPass& pass) { return file_base(pass, true); };
    plan.model_switches = [&](const MapPass&, py::dict& k) { switches(k, false); };
    plan.diff_switches = [&](const MapPass&, py::dict& k) { switches(k, true); };
    draw_model_maps(request, plan);
    draw_difference_maps(request, plan);
    if (request.debug) log::debug(end_line(operation));
}

}  // namespace plixa::maps
