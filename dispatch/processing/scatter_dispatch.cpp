/*
 * Draws scatter plots of experiments against a reference experiment, against observations, or
 * both, from one request. process_scatter_exp_plot turns the request's flags into two independent
 * modes and leaves early when neither is on. It then settles the experiments, their labels and the
 * plot types once and hands them to the two block functions, comparison first. Each block narrows
 * the experiments further to those it has data for, so the two may plot different sets. The
 * drawing itself is left to plot_scatter_experiments, called by keyword.
 */
#include "comparison_dispatch.hpp"
#include "comparison_steps.hpp"
#include "level_check.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::processing {
namespace {

// The separator goes in only once the text holds something: "a" and "b" with ", " give "a, b", and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// "[('a', <class 'str'>), ...]": each label's key with the type of its value.
std::string label_types(const py::object& labels) {
    // The pairs go into a Python list so that Python itself writes the brackets, quotes and class
    // names.
    py::list pairs;
    for (py::handle item : labels.attr("items")()) {
        py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        pairs.append(py::make_tuple(pair[0], py::type::of(pair[1])));
    }
    return py_str(pairs);
}

// Every experiment with model data against the last of them.
void comparison_scatter(const PlotRequest& request, const py::object& experiments,
                        const py::object& labels, const std::vector<std::string>& plot_types,
                        bool debug) {
    log::debug("ENTERED comparison scatter block");
    // Keeps the order of `experiments`, which decides the reference below: with a, b, c given and
    // c without data, this holds a, b and the reference is b.
    py::list available;
    for (py::handle experiment : experiments)
        if (contains(request.datasets_mod_by_exp, experiment) &&
            !is_missing(request.datasets_mod_by_exp[experiment]))
            available.append(experiment);
    const std::size_t found = available.size();
    log::debug("Found " + std::to_string(found) + " available experiments: " + py_str(available));
    // Ends this block only; the caller still goes on to the collocation scatter. It also keeps the
    // index found - 1 below valid, since an unsigned zero would wrap round.
    if (found < 2) {
        log::warning("Need at least 2 experiments for comparison scatter, found " +
                     std::to_string(found));
        return;
    }
    py::object reference = available[found - 1];
    if (debug) log::info("Generating COMPARISON scatter plots");
    for (const std::string& scatter_type : plot_types) {
        // The plot-type test looked at the first experiment alone; a burden
        // needs the levels of the reference too, which every plot is drawn
        // against.
        if (scatter_type == "burden" &&
            !datasets_have_multiple_levels(request.datasets_mod_by_exp[reference], request.variable,
                                           debug)) {
            log::info("Skipping burden scatter for " + py_str(request.variable) +
                      ": single-level or no vertical dimension found");
            continue;
        }
        // A failed plot type is logged; the next one and the collocation
        // scatter still run.
        guarded(
            [&] {
                // The reference is passed beside the full list, of which it is itself a member.
                // None stands where the collocation call passes its table.
                call_by_keyword("plot_scatter_experiments",
                                comparison_keywords(request, available, reference, labels,
                                                    py::none(), false, scatter_type == "burden"));
                // Not reached when the call throws, so this log line means that the driver
                // returned.
                log::debug("COMPLETED plot_scatter_experiments for " + scatter_type);
            },
            [](const Failure& failure) { log_failed_call("plot_scatter_experiments", failure); });
    }
}

// Every experiment with a value column in the collocated table against the
// observations.
void collocation_scatter(const PlotRequest& request, const py::object& experiments,
                         const py::object& labels, bool debug) {
    // The result carries its own experiment list, which replaces `experiments` in the call below.
    // An empty result ends the block without a plot.
    std::optional<CollocatedPlots> plots =
        collocated_plots(request, experiments, debug, "collocation scatter plots", "scatter plots",
                         "Generating COLLOCATION scatter plots");
    if (!plots) return;
    // This call is not wrapped in guarded(), so an exception from it also leaves
    // process_scatter_exp_plot before operation.finish().
    call_by_keyword("plot_scatter_experiments",
                    comparison_keywords(request, plots->experiments, py::str("OBS"), labels,
                                        plots->table, true, false));
}

}  // namespace

void process_scatter_exp_plot(const PlotRequest& request) {
    const bool debug = truthy(request.debug);
    log::debug("=== START process_scatter_exp_plot ===");
    log::debug("use_mod=" + py_str(request.use_mod) + ", use_collocation=" +
               py_str(request.use_collocation) + ", use_obs=" + py_str(request.use_obs));
    OperationLog operation("process_scatter_exp_plot", debug);
    if (!truthy(request.use_mod)) {
        log::warning("EXIT: Skipping scatter_exp plot (use_mod=False)");
        return;
    }
    // `use_collocation and use_obs`, `enable_diff_plots or (len >= 2)`: each
    // the operand Python's and/or gives, as the log lines show it.
    py::object collocation =
        truthy(request.use_collocation) ? request.use_obs : request.use_collocation;
    py::object enable_diff = get(request.config, "enable_diff_plots", py::bool_(false));
    // None has no length, so it is settled first and counts as not multiple.
    py::object multiple = request.experiments.is_none()
                              ? py::bool_(false)
                              : py::bool_(py::len(request.experiments) >= 2);
    // enable_diff_plots can turn the comparison on for a single experiment; comparison_scatter
    // then finds fewer than two and returns with its warning.
    py::object comparison = truthy(enable_diff) ? enable_diff : multiple;
    // The operands stay as Python objects for the log and become bool only here:
    // use_collocation=True with use_obs=None is logged as None and leaves the collocation mode
    // off.
    const bool collocation_mode = truthy(collocation);
    const bool comparison_mode = truthy(comparison);
    log::debug("generate_collocation_scatter=" + py_str(collocation) +
               ", generate_comparison_scatter=" + py_str(comparison));
    log::debug("enable_diff_plots config=" + py_str(enable_diff) +
               ", has_multiple_experiments=" + py_str(multiple));
    if (!collocation_mode && !comparison_mode) {
        log::warning("EXIT: Skipping scatter plot (no collocation or comparison mode enabled)");
        log::warning(
            "  To enable: set enable_diff_plots=true OR use_collocation=true with "
            "observations");
        return;
    }
    if (debug) {
        std::vector<std::string> modes;
        if (comparison_mode) modes.emplace_back("COMPARISON (EXP vs EXP)");
        if (collocation_mode) modes.emplace_back("COLLOCATION (EXP vs OBS)");
        log::info("Scatter plot modes: " + joined(modes, ", "));
    }
    const std::optional<py::object> to_compare =
        experiments_to_compare(request, "Skipping scatter plot");
    if (!to_compare) return;
    const py::object& experiments = *to_compare;
    py::object labels = label_map(get(request.config, "exp_labels", py::none()), experiments);
    log::debug("DEBUG: exp_labels = " + py_str(labels));
    log::debug("DEBUG: exp_labels types = " + label_types(labels));
    if (debug) log::debug("Experiment labels: " + py_str(labels));
    py::object plot_type = get(request.config, "plot_type", py::str("map"));
    log::debug("Plot types to process: plot_type_str='" + py_str(plot_type) + "'");
    // Only the comparison block loops over these; the collocation block is not given them and
    // makes a single call.
    std::vector<std::string> plot_types =
        comparison_plot_types(request, plot_type, "scatter", "scatter");
    log::debug("About to check generate_comparison_scatter=" + py_str(comparison));
    if (comparison_mode) comparison_scatter(request, experiments, labels, plot_types, debug);
    if (collocation_mode) collocation_scatter(request, experiments, labels, debug);
    // The early returns above skip this call; a block that finds too little to plot does not.
    operation.finish();
}

}  // namespace plixa::processing
