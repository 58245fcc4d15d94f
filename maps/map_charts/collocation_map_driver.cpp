/*
 * Draws, for each experiment and scale pass, one surface map combining the model field with the
 * observations. Nothing is drawn unless the config turns on both and there are experiments,
 * datasets and a non-empty table; a table not passed in is read from the saved collocation file.
 * Any common scale factor is worked out once before the loop, then each experiment is described in
 * the log and rendered inside its own guard. The loader, the scaling function and the renderer are
 * reached through the module's attributes, so replacements made in Python apply.
 */
#include <string>

#include "driver_support.hpp"
#include "map_drivers.hpp"
#include "map_support.hpp"
#include "model_map_passes.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_surface_collocation_map";
constexpr std::size_t kShownAttributes = 200;

// The diagnostics of an experiment's first dataset.
void describe_dataset(py::handle datasets, py::handle experiment, py::handle variable) {
    const std::string name = text(experiment);
    // An empty list raises here, which the caller's guard turns into a logged failure of that
    // experiment.
    py::object dataset = datasets[py::int_(0)];
    log::debug("  Dataset info for " + name + ": type=" + text(py::type::of(dataset)) +
               ", id=" + text(cached_module("builtins").attr("id")(dataset)));
    if (py::hasattr(dataset, "attrs")) {
        // The size test counts bytes but the slice counts characters, so a multi-byte character is
        // not cut in half. 150 two-byte characters make 300 bytes and enter the branch, yet the
        // slice leaves all 150.
        std::string attrs = text(dataset.attr("attrs"));
        // At most the first characters: attributes may hold whole histories.
        if (attrs.size() > kShownAttributes)
            attrs = py_str(py::str(attrs)[py::slice(0, kShownAttributes, 1)]);
        log::debug("  Dataset attrs: " + attrs);
    }
    // A missing variable is reported but does not stop the caller, which still goes on to the
    // renderer.
    if (dataset.contains(variable)) {
        py::object field = dataset[variable];
        // Each call reduces the whole field to one number. This happens whatever the debug
        // setting, so a large field costs three reductions per experiment.
        auto number = [&](const char* reduction) {
            return format_value(as_double(field.attr(reduction)().attr("values")), ".6e");
        };
        log::info("  Experiment " + name + ": " + text(variable) + " mean=" + number("mean") +
                  ", min=" + number("min") + ", max=" + number("max"));
    } else {
        log::warning("  Variable " + text(variable) + " not found in dataset for " + name);
        log::info("  Available variables: " + text(py::list(dataset.attr("data_vars"))));
    }
}

}  // namespace

void plot_surface_collocation_map(py::handle datasets_mod_by_exp, py::handle station_timeseries_obs,
                                  py::handle config, py::handle region, py::handle variable,
                                  py::handle time_avg, py::handle output_base,
                                  py::handle save_plot_formats, py::handle region_bounds,
                                  py::handle start_date, py::handle end_date, py::handle data_type,
                                  py::handle obs_type, py::handle mod_type, py::handle experiments,
                                  bool debug) {
    const MapRequest request = map_request(
        datasets_mod_by_exp, config, region, variable, time_avg, output_base, save_plot_formats,
        region_bounds, start_date, end_date, data_type, obs_type, mod_type, experiments, debug);
    if (request.debug) log::debug(start_line(kOperation));
    const bool have_config = ConfigView(request.config).given();
    // Without a config both switches are False, and so is a missing key, so the map has to be
    // asked for explicitly. The values stay Python objects so that the warning can show them as
    // configured.
    py::object use_mod = have_config ? ConfigView(request.config).get("use_mod", py::bool_(false))
                                     : py::object(py::bool_(false));
    py::object use_obs = have_config ? ConfigView(request.config).get("use_obs", py::bool_(false))
                                     : py::object(py::bool_(false));
    if (!(truthy(use_mod) && truthy(use_obs))) {
        log::warning(
            "SKIP: plot_surface_collocation_map requires BOTH use_mod=True AND use_obs=True");
        log::warning("      Current settings: use_mod=" + text(use_mod) +
                     ", use_obs=" + text(use_obs));
        log::warning("      For mod-only or obs-only plots, use plot_surface_map() instead");
        return;
    }
    if (!truthy(request.experiments)) {
        log::warning("No experiments provided for plot_surface_collocation_map");
        return;
    }
    if (!truthy(request.datasets_mod_by_exp)) {
        log::warning("No model data available for plot_surface_collocation_map");
        return;
    }
    py::object table = py::reinterpret_borrow<py::object>(station_timeseries_obs);
    // A table given by the caller wins over the file. The keywords from file_naming_keywords and
    // the two added here have to match the loader's argument names.
    if (table.is_none()) {
        py::dict keywords = file_naming_keywords(request);
        keywords["experiments"] = request.experiments;
        keywords["debug"] = request.debug;
        table = module_attr("_load_collocation_data_from_file")(**keywords);
        if (table.is_none()) {
            log::warning("Could not load collocation data for collocation map");
            return;
        }
    }
    if (table.is_none() || py::len(table) == 0) {
        log::warning("No observation data available for plot_surface_collocation_map");
        return;
    }
    const std::vector<bool> passes = scale_passes(request.config);
    // The factor stays None unless use_normalized_scale and publication_style are both on. It is
    // computed over the experiments together, so their maps share it; as this runs outside the
    // guard, an error here ends the whole operation.
    py::object scale_factor = py::none();
    if (ConfigView(request.config).flag("use_normalized_scale", false) &&
        ConfigView(request.config).flag("publication_style", false))
        scale_factor = module_attr("calculate_unified_scaling_factor_from_experiments")(
            "datasets_mod_by_exp"_a = request.datasets_mod_by_exp,
            "experiments"_a = request.experiments, "variable"_a = request.variable,
            "station_timeseries_obs"_a = table, "config"_a = request.config,
            "region"_a = request.region, "obs_type"_a = request.obs_type,
            "use_collocation"_a = true, "debug"_a = request.debug);

    const std::size_t count = py::len(request.experiments);
    log::info("Processing " + std::to_string(count) +
              " experiments: " + text(py::list(request.experiments)));
    log::debug("Available experiments in datasets_mod_by_exp: " +
               text(py::list(request.datasets_mod_by_exp.attr("keys")())));
    std::size_t position = 0;
    for (py::handle item : request.experiments) {
        py::object experiment = py::reinterpret_borrow<py::object>(item);
        ++position;
        log::debug("Starting experiment " + std::to_string(position) + "/" + std::to_string(count) +
                   ": " + text(experiment));
        // The guard surrounds all passes of one experiment: if the first pass fails, a second one
        // is skipped too, and the loop moves on to the next experiment. The caller of this
        // function learns of it from the log alone.
        guarded(
            [&] {
                py::object datasets = experiment_datasets(request, experiment);
                // An experiment without datasets ends its turn without an error; the 0 is a
                // placeholder result that is not used.
                if (datasets.is_none()) return 0;
                describe_dataset(datasets, experiment, request.variable);
                for (bool log_pass : passes) {
                    const std::string suffix = log_pass ? " (log scale)" : "";
                    log::info("Plotting surface collocation map" + suffix + " for experiment " +
                              text(experiment));
                    // The copy takes this pass's use_log_scale, so the caller's config keeps its
                    // own value.
                    py::object copy = request.config.attr("copy")();
                    copy["use_log_scale"] = log_pass;
                    // One experiment's collocated map: never the "_scaled" name.
                    const MapPass pass{experiment, py::none(), log_pass, false};
                    // Collocation is fixed at true in the name and in the renderer call below; the
                    // config's own use_collocation is not read here.
                    py::object base =
                        map_file_base(request, pass, "surface", py::bool_(true), request.time_avg);
                    // unified_vmin and unified_vmax are not passed and so keep the renderer's
                    // default of None.
                    module_attr("plot_gridded_model_with_obs")(
                        "datasets_mod"_a = datasets, "station_timeseries_obs"_a = table,
                        "config"_a = copy, "region"_a = request.region,
                        "variable"_a = request.variable, "time_avg"_a = request.time_avg,
                        "output_base"_a = request.output_base,
                        "save_plot_formats"_a = request.save_plot_formats,
                        "region_bounds"_a = request.region_bounds,
                        "start_date"_a = request.start_date, "end_date"_a = request.end_date,
                        "data_type"_a = request.data_type, "obs_type"_a = request.obs_type,
                        "mod_type"_a = request.mod_type, "exp_name"_a = experiment,
                        "plot_file_base"_a = base, "use_collocation"_a = true, "use_mod"_a = true,
                        "use_obs"_a = true, "use_burden"_a = false, "use_zonal"_a = false,
                        "unified_scale_factor"_a = scale_factor, "debug"_a = request.debug);
                    log::info("Completed surface collocation map" + suffix + " for experiment " +
                              text(experiment) + " (overlay plot with model + obs)");
                }
                return 0;
            },
            [&](const Failure& failure) {
                log::error("Failed to plot surface collocation map for experiment " +
                           text(experiment) + ": " + failure.message());
                // The traceback is added in debug mode only; the message above is logged either
                // way.
                if (request.debug) log::error(format_traceback(failure.value));
                return 0;
            });
    }
    log::debug("Completed all individual experiment plots");
    log::debug("Finished plot_surface_collocation_map");
    if (request.debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::map_charts
