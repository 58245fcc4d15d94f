/*
 * Draws the gridded model maps and the experiment-minus-reference maps by building a keyword dict
 * for each map and calling Python's plot_gridded_model_with_obs with it. The two draw functions
 * walk the experiments and, inside each, the linear and the optional log pass; a MapPass carries
 * what is known of the current map to the plan's callbacks. Order matters within a pass: the
 * normalised flag is set before the file base is asked for, and the common keywords exist before
 * the plan's callbacks add to or replace them. Settings that belong to one map go into a copy of
 * the configuration, so the request's own stays as it was given.
 */
#include "model_map_passes.hpp"

#include "driver_support.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

// The leading blank is part of the suffix, so a message reads correctly in the linear pass, where
// nothing is inserted.
const char* scale_suffix(bool log_pass) { return log_pass ? " (log scale)" : ""; }

// The `config` given here is the copy made for the pass, not request.config. The debug keyword is
// left out because render adds it.
py::dict common_keywords(const MapRequest& request, py::handle datasets, py::handle config,
                         const std::string& exp_name, py::handle file_base) {
    return py::dict("datasets_mod"_a = datasets, "station_timeseries_obs"_a = py::none(),
                    "config"_a = config, "region"_a = request.region,
                    "variable"_a = request.variable, "time_avg"_a = request.time_avg,
                    "output_base"_a = request.output_base,
                    "save_plot_formats"_a = request.save_plot_formats,
                    "region_bounds"_a = request.region_bounds, "start_date"_a = request.start_date,
                    "end_date"_a = request.end_date, "data_type"_a = request.data_type,
                    "obs_type"_a = request.obs_type, "mod_type"_a = request.mod_type,
                    "exp_name"_a = exp_name, "plot_file_base"_a = file_base);
}

// The dict is passed by value but is still the caller's Python object, so debug is stored in that
// one too. An exception raised by the renderer passes through to the caller.
void render(py::dict keywords, bool debug) {
    keywords["debug"] = debug;
    module_attr("plot_gridded_model_with_obs")(**keywords);
}

std::string replaced(std::string text, const std::string& token, const std::string& value) {
    return replace_all(text, token, value);
}

}  // namespace

MapRequest map_request(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                       py::handle variable, py::handle time_avg, py::handle output_base,
                       py::handle save_plot_formats, py::handle region_bounds,
                       py::handle start_date, py::handle end_date, py::handle data_type,
                       py::handle obs_type, py::handle mod_type, py::handle experiments,
                       bool debug) {
    // Takes a new reference to each argument, so the MapRequest keeps its objects alive by itself
    // and does not depend on the caller's handles.
    auto kept = [](py::handle value) { return py::reinterpret_borrow<py::object>(value); };
    // The values are matched to the members by position, so this order must follow the declaration
    // of MapRequest. Fourteen of them have the same type, and two swapped ones would still
    // compile.
    return {kept(datasets_mod_by_exp),
            kept(config),
            kept(region),
            kept(variable),
            kept(time_avg),
            kept(output_base),
            kept(save_plot_formats),
            kept(region_bounds),
            kept(start_date),
            kept(end_date),
            kept(data_type),
            kept(obs_type),
            kept(mod_type),
            kept(experiments),
            debug};
}

// Builds a new dict on each call, so a caller may add or overwrite entries without touching the
// request, as map_file_base does.
py::dict file_naming_keywords(const MapRequest& request) {
    py::dict keywords;
    keywords["output_base"] = request.output_base;
    keywords["model"] = ConfigView(request.config).get("model", "ifs");
    keywords["region"] = request.region;
    keywords["station_suffix"] =
        ConfigView(request.config).get("station_suffix", "_station-locations");
    keywords["variable"] = request.variable;
    keywords["start_date"] = request.start_date;
    keywords["end_date"] = request.end_date;
    keywords["time_avg"] = request.time_avg;
    keywords["obs_type"] = request.obs_type;
    keywords["config"] = request.config;
    return keywords;
}

py::object map_file_base(const MapRequest& request, const MapPass& pass,
                         const std::string& plot_type, py::handle use_collocation,
                         py::handle time_avg) {
    const bool difference = !pass.reference.is_none();
    py::list names;
    // The experiment comes first and the reference second, the same order as in the
    // "experiment-reference" name of a difference map.
    names.append(pass.experiment);
    if (difference) names.append(pass.reference);
    py::dict keywords = file_naming_keywords(request);
    // Replaces the request's time_avg that file_naming_keywords has just stored; a driver can thus
    // name its files by another averaging than the request's.
    keywords["time_avg"] = time_avg;
    keywords["experiments"] = names;
    keywords["plot_type"] = plot_type;
    keywords["is_diff"] = difference;
    keywords["use_collocation"] = use_collocation;
    keywords["use_log_scale"] = pass.log_pass;
    keywords["use_normalized_scale"] = pass.normalised;
    return module_attr("construct_map_filename")(**keywords);
}

// Writes into the caller's dict and replaces switches already there.
void set_switches(py::dict& keywords, py::handle use_collocation, py::handle use_mod,
                  bool use_burden, bool use_zonal) {
    keywords["use_collocation"] = use_collocation;
    keywords["use_mod"] = use_mod;
    keywords["use_obs"] = false;
    keywords["use_burden"] = use_burden;
    keywords["use_zonal"] = use_zonal;
}

std::vector<bool> scale_passes(py::handle config) {
    // The braces make a list of one element, false, not a size. The linear pass is therefore
    // always present and comes before the log pass.
    std::vector<bool> passes{false};
    if (ConfigView(config).flag("use_log_scale", false)) passes.push_back(true);
    return passes;
}

// All three conditions must hold. With use_normalized_scale and publication_style both on, the
// linear pass gives true and the log pass of the same experiment gives false.
bool normalised_flag(py::handle config, bool log_pass) {
    return ConfigView(config).flag("use_normalized_scale", false) && !log_pass &&
           ConfigView(config).flag("publication_style", false);
}

py::object experiment_datasets(const MapRequest& request, py::handle experiment) {
    // The key is tested first because indexing a Python dict with a missing key raises KeyError. A
    // None result tells the draw loops to skip this experiment and go on with the next.
    if (!request.datasets_mod_by_exp.contains(experiment)) {
        log::warning("No model data for experiment " + text(experiment));
        return py::none();
    }
    py::object datasets = request.datasets_mod_by_exp[experiment];
    if (!truthy(datasets)) {
        log::warning("Empty model dataset for experiment " + text(experiment));
        return py::none();
    }
    return datasets;
}

// The placeholders are filled one after another, so text inserted early is searched again by the
// later steps. The error message goes in last, so braces inside it, such as "{base}", stay as they
// are. For a model map {ref} is left in place, and {pub} and {enable} are filled by the difference
// code itself.
std::string worded(std::string text_value, const MapPass& pass, const std::string& base,
                   const std::string& message) {
    text_value = replaced(text_value, "{exp}", text(pass.experiment));
    if (!pass.reference.is_none()) text_value = replaced(text_value, "{ref}", text(pass.reference));
    text_value = replaced(text_value, "{suffix}", scale_suffix(pass.log_pass));
    text_value = replaced(text_value, "{base}", base);
    return replaced(text_value, "{message}", message);
}

// Two experiments with use_log_scale on give four renderer calls: linear then log for the first,
// then the same for the second. No guard surrounds a pass here, unlike in draw_difference_maps, so
// an exception ends the whole loop and reaches the caller.
void draw_model_maps(const MapRequest& request, const MapPlan& plan) {
    const std::vector<bool> passes = scale_passes(request.config);
    for (py::handle item : request.experiments) {
        py::object experiment = py::reinterpret_borrow<py::object>(item);
        py::object datasets = experiment_datasets(request, experiment);
        if (datasets.is_none()) continue;
        for (bool log_pass : passes) {
            MapPass pass{experiment, py::none(), log_pass, false};
            log::info(worded(plan.wording.model_pass, pass));
            // The copy gets this pass's scale: with use_log_scale on in the configuration, the
            // linear pass still hands the renderer False.
            py::object copy = request.config.attr("copy")();
            copy["use_log_scale"] = log_pass;
            pass.normalised = normalised_flag(request.config, log_pass);
            py::object base = plan.model_file_base(pass);
            py::dict keywords = common_keywords(request, datasets, copy, text(experiment), base);
            plan.switches(pass, keywords);
            // The extras run after the switches and can replace them. Only this callback is tested
            // for being empty; calling an empty std::function throws, so a plan must set the
            // others that its maps use.
            if (plan.model_extras) plan.model_extras(pass, keywords);
            render(keywords, request.debug);
        }
    }
}

// For experiments A, B and C the maps are A minus C and B minus C, each once per scale pass. Fewer
// than two experiments return without a message, while switched-off differences are logged.
void draw_difference_maps(const MapRequest& request, const MapPlan& plan) {
    const py::object& config = request.config;
    py::object enable = ConfigView(config).get("enable_diff_plots", py::bool_(true));
    py::object publication = ConfigView(config).get("publication_style", py::bool_(false));
    const std::size_t count = py::len(request.experiments);
    if (count < 2) return;
    if (!truthy(enable)) {
        log::info(plan.wording.diff_disabled);
        return;
    }
    py::object reference = request.experiments[py::int_(count - 1)];
    log::info(replaced(replaced(replaced(plan.wording.diff_start, "{ref}", text(reference)),
                                "{pub}", text(publication)),
                       "{enable}", text(enable)));
    // The reference is checked once, before the loop, since every difference needs it: without its
    // data no difference is drawn, whereas a missing compared experiment costs only its own maps.
    if (!request.datasets_mod_by_exp.contains(reference)) {
        log::warning("Reference experiment " + text(reference) + " not found in datasets");
        return;
    }
    py::object reference_datasets = request.datasets_mod_by_exp[reference];
    if (!truthy(reference_datasets)) {
        log::warning("Empty reference dataset for experiment " + text(reference));
        return;
    }
    const std::vector<bool> passes = scale_passes(config);
    // Stops one short of the end, because the last position is the reference itself.
    for (std::size_t position = 0; position + 1 < count; ++position) {
        py::object experiment = request.experiments[py::int_(position)];
        py::object datasets = experiment_datasets(request, experiment);
        if (datasets.is_none()) continue;
        for (bool log_pass : passes) {
            // Declared outside the guarded call because the failure handler also needs it to word
            // its message.
            MapPass pass{experiment, reference, log_pass, false};
            log::info(worded(plan.wording.diff_pass, pass));
            // A failure is logged and the loop goes on with the next pass. The returned 0 only
            // gives both lambdas a common result type; an early return leaves this pass, not the
            // function.
            guarded(
                [&] {
                    pass.normalised = normalised_flag(config, log_pass);
                    // Exactly two results are expected: the difference dataset, or None when it
                    // could not be computed, and a scale factor that may be None. The call
                    // receives the original configuration, so the scale of this pass is handed
                    // over as separate keywords.
                    std::vector<py::object> result = unpack_exactly(
                        module_attr("_compute_dataset_difference")(
                            "datasets_exp"_a = datasets, "datasets_ref"_a = reference_datasets,
                            "variable"_a = request.variable, "exp_name"_a = experiment,
                            "ref_name"_a = reference, "use_log_scale"_a = log_pass,
                            "use_normalized_scale"_a = pass.normalised, "is_burden"_a = plan.burden,
                            "debug"_a = request.debug, "config"_a = config),
                        2);
                    if (result[0].is_none()) {
                        log::warning("Failed to compute difference for " + text(experiment) +
                                     " - " + text(reference));
                        return 0;
                    }
                    py::object base = plan.diff_file_base(pass);
                    py::object copy = config.attr("copy")();
                    // A difference has its own colormap setting, which takes the place of the one
                    // for model maps. RdBu_r is a diverging matplotlib colormap, which suits
                    // values on both sides of zero.
                    copy["map_colormap"] = ConfigView(config).get("map_colormap_diff", "RdBu_r");
                    copy["use_log_scale"] = log_pass;
                    copy["is_diff_plot"] = true;
                    copy["diff_exp_name"] = experiment;
                    copy["diff_ref_name"] = reference;
                    if (!result[1].is_none()) copy["diff_scale_factor"] = result[1];
                    // The renderer takes a list of datasets, as for a model map, so the single
                    // difference is wrapped in one.
                    py::list one;
                    one.append(result[0]);
                    py::dict keywords = common_keywords(
                        request, one, copy, text(experiment) + "-" + text(reference), base);
                    plan.switches(pass, keywords);
                    // Set after the plan's switches, so that None wins over limits those may have
                    // put in.
                    keywords["unified_vmin"] = py::none();
                    keywords["unified_vmax"] = py::none();
                    // worded does not know {pub}, so it is filled afterwards, from the copy that
                    // the renderer receives.
                    log::info(replaced(
                        worded(plan.wording.diff_calling, pass), "{pub}",
                        text(ConfigView(copy).get("publication_style", py::bool_(false)))));
                    render(keywords, request.debug);
                    log::info(worded(plan.wording.diff_done, pass, text(base)));
                    return 0;
                },
                [&](const Failure& failure) {
                    log::error(worded(plan.wording.diff_error, pass, "", failure.message()));
                    if (request.debug) print_traceback(failure.value);
                    return 0;
                });
        }
    }
}

}  // namespace plixa::map_charts
