/*
 * Turns a request into Taylor diagram calls that compare experiments with observations, one call
 * for each plot type. The mode switches are tested first, then experiments, labels and plot types
 * are worked out, and the collocated data is fetched last. Either of the two optional results
 * coming back empty ends the function before any plotting.
 */
#include "comparison_dispatch.hpp"
#include "comparison_steps.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"

namespace plixa::processing {

void process_taylor_exp_plot(const PlotRequest& request) {
    const bool debug = truthy(request.debug);
    log::debug("=== START process_taylor_exp_plot ===");
    log::debug("use_mod=" + py_str(request.use_mod) + ", use_collocation=" +
               py_str(request.use_collocation) + ", use_obs=" + py_str(request.use_obs));
    OperationLog operation("process_taylor_exp_plot", debug);
    if (!truthy(request.use_mod)) {
        log::warning("EXIT: Skipping Taylor diagram (use_mod=False)");
        return;
    }
    if (!(truthy(request.use_collocation) && truthy(request.use_obs))) {
        log::info(
            "EXIT: Skipping Taylor diagram (requires use_collocation=True and "
            "use_obs=True)");
        return;
    }
    if (debug) log::info("Generating Taylor diagrams (COLLOCATION mode: EXP vs OBS)");
    const std::optional<py::object> to_compare =
        experiments_to_compare(request, "Skipping Taylor diagram");
    if (!to_compare) return;
    // This refers into to_compare, which must therefore outlive every use of experiments below.
    const py::object& experiments = *to_compare;
    py::object labels = label_map(get(request.config, "exp_labels", py::none()), experiments);
    if (debug) log::debug("Experiment labels: " + py_str(labels));
    std::vector<std::string> plot_types = comparison_plot_types(
        request, get(request.config, "plot_type", py::str("map")), "taylor", "Taylor");
    std::optional<CollocatedPlots> plots =
        collocated_plots(request, experiments, debug, "Taylor diagrams", "Taylor diagrams",
                         "Generating Taylor diagrams");
    if (!plots) return;
    // The collocated table is built once above and shared by all plot types; an empty list of
    // types makes no call.
    for (const std::string& taylor_type : plot_types) {
        // The guard sits inside the loop, so each plot type has its own failure handler.
        guarded(
            [&] {
                // The experiments come from plots, not from the list asked for above. The last
                // argument is true for "burden" and false for any other type, such as "map".
                call_by_keyword(
                    "plot_taylor_experiments",
                    comparison_keywords(request, plots->experiments, py::str("OBS"), labels,
                                        plots->table, true, taylor_type == "burden"));
                log::debug("COMPLETED plot_taylor_experiments for " + taylor_type);
            },
            [](const Failure& failure) { log_failed_call("plot_taylor_experiments", failure); });
    }
    operation.finish();
}

}  // namespace plixa::processing
