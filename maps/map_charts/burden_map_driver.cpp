/*
 * Draws the burden maps of the experiments and then the maps of their differences. The function
 * checks that there is something to draw, then fills a MapPlan with the log texts, file names and
 * renderer switches particular to burdens, which draw_model_maps and draw_difference_maps both
 * work from. The plan's callbacks refer to locals of this function, so the plan must not outlive
 * the call.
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

constexpr const char* kOperation = "plot_burden_map";

}  // namespace

void plot_burden_map(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                     py::handle variable, py::handle time_avg, py::handle output_base,
                     py::handle save_plot_formats, py::handle region_bounds, py::handle start_date,
                     py::handle end_date, py::handle data_type, py::handle obs_type,
                     py::handle mod_type, py::handle experiments, bool debug) {
    const MapRequest request = map_request(
        datasets_mod_by_exp, config, region, variable, time_avg, output_base, save_plot_formats,
        region_bounds, start_date, end_date, data_type, obs_type, mod_type, experiments, debug);
    if (request.debug) log::debug(start_line(kOperation));
    // Missing experiments or data end in a warning and a normal return; the closing debug line is
    // then not written.
    if (!truthy(request.experiments)) {
        log::warning("No experiments provided for burden map");
        return;
    }
    if (!truthy(request.datasets_mod_by_exp)) {
        log::warning("No model data available for plot_burden_map");
        return;
    }
    // Kept as the object found in the config, False when the key is absent, and used for both the
    // file names and the renderer switches so that the two agree.
    py::object use_collocation =
        ConfigView(request.config).get("use_collocation", py::bool_(false));

    auto file_base = [&](const MapPass& pass, bool difference) {
        return map_file_base(request, pass, difference ? "burden_diff" : "burden_mod",
                             use_collocation, request.time_avg);
    };
    MapPlan plan;
    plan.burden = true;
    // Seven texts in the order of the structure's members. Adjacent literals without a comma form
    // one text, as in the third and fifth, so a stray comma would shift the ones after it.
    plan.wording = {
        "Plotting burden map{suffix} for experiment {exp}",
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
    plan.switches = [&](const MapPass&, py::dict& keywords) {
        set_switches(keywords, use_collocation, py::bool_(true), true, false);
    };
    draw_model_maps(request, plan);
    draw_difference_maps(request, plan);
    if (request.debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::map_charts
