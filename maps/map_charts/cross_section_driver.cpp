/*
 * Draws the maps of one cross-section type, first those of the model experiments and then those of
 * their differences. The arguments are gathered into one request, and a plan supplies what is
 * particular to this kind of map: log wording, file names and keyword switches. The shared drawing
 * passes take both, so a change to this map type belongs in the plan.
 */
#include <string>

#include "driver_support.hpp"
#include "map_support.hpp"
#include "model_map_passes.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "section_maps.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

}  // namespace

void plot_cross_section_map(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                            py::handle variable, py::handle time_avg, py::handle output_base,
                            py::handle save_plot_formats, py::handle region_bounds,
                            py::handle start_date, py::handle end_date, py::handle data_type,
                            py::handle obs_type, py::handle mod_type, py::handle experiments,
                            py::handle cross_section_type, bool debug) {
    const MapRequest request = map_request(
        datasets_mod_by_exp, config, region, variable, time_avg, output_base, save_plot_formats,
        region_bounds, start_date, end_date, data_type, obs_type, mod_type, experiments, debug);
    const std::string type = text(cross_section_type);
    const std::string operation = "plot_cross_section_map (" + type + ")";
    if (request.debug) log::debug(start_line(operation));
    // Missing experiments or model data end the call with a warning and no exception, before any
    // plan is built.
    if (!truthy(request.experiments)) {
        log::warning("No experiments provided for " + type + " map");
        return;
    }
    if (!truthy(request.datasets_mod_by_exp)) {
        log::warning("No model data available for plot_" + type + "_map");
        return;
    }
    py::object use_collocation =
        ConfigView(request.config).get("use_collocation", py::bool_(false));
    const bool zonal = text_equals(cross_section_type, "zonal");
    const bool meridional = text_equals(cross_section_type, "meridional");

    // The callbacks in the plan capture this function's locals by reference, so the plan must not
    // outlive the call. For type "zonal" the name part is "zonal_mod" or "zonal_diff".
    auto file_base = [&](const MapPass& pass, bool difference) {
        return map_file_base(request, pass, type + (difference ? "_diff" : "_mod"), use_collocation,
                             request.time_avg);
    };
    const std::string capitalised = py_str(py::str(type).attr("capitalize")());
    MapPlan plan;
    // The texts are matched to the wording's fields by position, so their order matters. Names in
    // braces, such as {exp}, are plain text at this point.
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
    plan.switches = [&](const MapPass&, py::dict& keywords) {
        // Without a configuration use_mod is True, the same default as for a configuration that
        // lacks the key.
        py::object use_mod = ConfigView(request.config).given()
                                 ? ConfigView(request.config).get("use_mod", py::bool_(true))
                                 : py::object(py::bool_(true));
        set_switches(keywords, use_collocation, use_mod, false, zonal);
        // Set apart from set_switches, which receives the zonal flag. A type that is neither zonal
        // nor meridional leaves both flags false.
        keywords["use_meridional"] = meridional;
    };
    draw_model_maps(request, plan);
    draw_difference_maps(request, plan);
    if (request.debug) log::debug(end_line(operation));
}

}  // namespace plixa::map_charts
