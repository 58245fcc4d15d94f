/*
 * Holds the steps between a comparison request and its drawing call. Experiments are first
 * cleaned, then labels and plot types are derived from the configuration values. For comparisons
 * with observations, the collocated table is taken from the request or loaded, and the experiments
 * are narrowed to those with a column in it. The results end in one keyword mapping for the
 * drawing operation. Unusable input is reported in the log and given back as an empty optional, so
 * the caller has to test the result before going on.
 */
#include "comparison_steps.hpp"

#include "level_check.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::processing {

// Counts the entries while copying the usable ones, so equal counts mean nothing was dropped and
// the caller's own object goes back. For ["a", None, ""] given is 3 and kept is 1: the warning
// reports 2 and ["a"] is returned. The argument is walked here and again by later steps, so it
// must be a real sequence and not a one-shot iterator.
py::object cleaned_experiments(const py::object& experiments) {
    py::list cleaned;
    Py_ssize_t given = 0;
    for (py::handle entry : experiments) {
        ++given;
        if (truthy(entry) && is_text(entry)) cleaned.append(entry);
    }
    const Py_ssize_t kept = static_cast<Py_ssize_t>(cleaned.size());
    if (kept == given) return experiments;
    log::warning("Filtered out " + std::to_string(given - kept) +
                 " invalid experiment values. Original: " + py_str(experiments) +
                 ", Cleaned: " + py_str(cleaned));
    return std::move(cleaned);
}

std::optional<py::object> experiments_to_compare(const PlotRequest& request,
                                                 const std::string& skipping) {
    if (is_missing(request.datasets_mod_by_exp)) {
        log::warning(skipping + ": no model data available");
        return std::nullopt;
    }
    // This test has to precede the cleaning, because cleaned_experiments iterates its argument and
    // iterating None raises.
    if (is_missing(request.experiments)) {
        log::warning(skipping + ": need at least 1 experiment");
        return std::nullopt;
    }
    py::object experiments = cleaned_experiments(request.experiments);
    if (py::len(experiments) == 0) {
        log::warning(skipping + ": no valid experiments after filtering");
        return std::nullopt;
    }
    return experiments;
}

py::object label_map(const py::object& exp_labels, const py::object& experiments) {
    if (truthy(exp_labels) && is_text(exp_labels)) {
        std::vector<std::string> pieces = split(exp_labels.cast<std::string>(), ',');
        py::dict labels;
        std::size_t position = 0;
        for (py::handle experiment : experiments) {
            // Labels go by position: "A, ,C" for experiments e1 to e4 gives A, e2, C, e4, as the
            // second piece strips to nothing and the fourth does not exist. Surplus pieces are
            // ignored. The position advances for an empty piece too, which keeps later labels
            // aligned.
            std::string piece = position < pieces.size() ? strip(pieces[position]) : "";
            ++position;
            if (piece.empty())
                labels[experiment] = experiment;
            else
                labels[experiment] = py::str(piece);
        }
        return std::move(labels);
    }
    // The mapping is handed on unchecked against the experiments, so one that it lacks gets no
    // fallback label here.
    if (truthy(exp_labels) && py::isinstance(exp_labels, cached_attr("collections.abc", "Mapping")))
        return exp_labels;
    py::dict labels;
    for (py::handle experiment : experiments) labels[experiment] = experiment;
    return std::move(labels);
}

std::vector<std::string> comparison_plot_types(const PlotRequest& request,
                                               const py::object& plot_type,
                                               const char* surface_word, const char* kind) {
    // For a text, containment means a substring, so "burden_map" names both burden and map; for a
    // list it means a whole element.
    auto names = [&](const char* word) { return contains(plot_type, word); };
    std::vector<std::string> types;
    if (names("burden")) types.emplace_back("burden");
    if (names(surface_word) || names("map")) types.emplace_back("surface");
    if (types.empty()) types.emplace_back("surface");
    // Burden is only ever added first, so looking at the front is enough, and erasing the first
    // element below removes exactly that type. The level check reads a model field and runs only
    // when burden was asked for.
    if (types.front() == "burden" &&
        !has_multiple_levels(request.datasets_mod_by_exp, request.variable,
                             truthy(request.debug))) {
        log::info("Skipping burden " + std::string(kind) + " for " + py_str(request.variable) +
                  ": single-level or no vertical dimension found");
        types.erase(types.begin());
        // Keeps the result from being empty: ["burden"] on a single-level field becomes
        // ["surface"], while ["burden", "surface"] just loses its first entry.
        if (types.empty()) types.emplace_back("surface");
    }
    return types;
}

py::object load_collocated_table(const PlotRequest& request, const py::object& experiments) {
    py::object loader = import_name_now("plixa.py.map_charts", "_load_collocation_data_from_file");
    py::dict keywords = request_keywords(request, {"output_base"});
    keywords["model"] = get(request.config, "model", py::str("ifs"));
    keywords["region"] = request.region;
    // The two configuration lookups carry defaults, so a configuration without these keys still
    // yields a complete call.
    keywords["station_suffix"] =
        get(request.config, "station_suffix", py::str("_station-locations"));
    keywords.attr("update")(
        request_keywords(request, {"variable", "start_date", "end_date", "time_avg", "obs_type"}));
    keywords["experiments"] = experiments;
    keywords["config"] = request.config;
    keywords["debug"] = request.debug;
    return loader(**keywords);
}

// The column name is built from printed forms, so variable no2 and experiment e1 look for "no2_e1"
// exactly, including letter case. A single absent experiment shows up only with debug; the warning
// is kept for the case where none is found.
py::list collocated_experiments(const py::object& table, const py::object& experiments,
                                const py::object& variable, bool debug, const char* purpose) {
    py::object columns = table.attr("columns");
    py::list available, searched;
    for (py::handle experiment : experiments) {
        py::str column(py_str(variable) + "_" + py_str(experiment));
        searched.append(column);
        if (contains(columns, column))
            available.append(experiment);
        else if (debug)
            log::debug("Experiment " + py_str(experiment) +
                       " not found in collocated data (looking for column '" +
                       column.cast<std::string>() + "')");
    }
    if (available.empty())
        log::warning("No experiments found in collocated file for " + std::string(purpose) +
                     ". Looking for columns: " + py_str(searched) +
                     ". Available columns: " + py_str(py::list(columns)));
    return available;
}

std::optional<CollocatedPlots> collocated_plots(const PlotRequest& request,
                                                const py::object& experiments, bool debug,
                                                const char* load_purpose, const char* purpose,
                                                const char* generating) {
    py::object table = request.station_timeseries_obs;
    // Only None triggers the loader. A table the caller passed is used as it is, even when it
    // turns out to hold none of the experiments.
    if (table.is_none()) {
        table = load_collocated_table(request, experiments);
        if (table.is_none()) {
            log::warning("Could not load observation data for " + std::string(load_purpose));
            return std::nullopt;
        }
    }
    py::list available =
        collocated_experiments(table, experiments, request.variable, debug, purpose);
    // No message is needed here, since collocated_experiments has already warned.
    if (available.empty()) return std::nullopt;
    if (debug)
        log::info(std::string(generating) + " (EXP vs OBS) for " +
                  std::to_string(available.size()) + " experiments: " + py_str(available));
    return CollocatedPlots{table, available};
}

py::dict comparison_keywords(const PlotRequest& request, const py::object& experiments,
                             const py::object& ref_exp, const py::object& exp_labels,
                             const py::object& table, bool use_collocation, bool use_burden) {
    py::dict keywords;
    keywords["experiments"] = experiments;
    keywords["ref_exp"] = ref_exp;
    keywords["exp_labels"] = exp_labels;
    // The names must be members known to request_keywords, which throws std::logic_error for any
    // other. Table, experiments and labels are separate parameters because the caller may have
    // replaced or cleaned what the request holds.
    keywords.attr("update")(request_keywords(
        request, {"variable", "config", "output_base", "region", "region_bounds", "start_date",
                  "end_date", "time_avg", "data_type", "datasets_mod_by_exp"}));
    keywords["station_timeseries_obs"] = table;
    keywords["use_collocation"] = py::bool_(use_collocation);
    keywords["use_burden"] = py::bool_(use_burden);
    keywords["debug"] = request.debug;
    return keywords;
}

// Logs and returns without rethrowing, so the caller goes on after a failed plot unless it raises
// the error itself.
void log_failed_call(const char* operation, const Failure& failure) {
    log::error("ERROR in " + std::string(operation) + ": " + failure.message());
    log::error(format_traceback(failure.value));
}

}  // namespace plixa::processing
