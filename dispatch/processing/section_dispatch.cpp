/*
 * Runs the driver of one multi-level plot after checking in turn for model use, model data,
 * experiments and vertical levels. The first check that fails ends the run before the driver is
 * called. All that differs between the plots comes in through SectionPlot.
 */
#include "section_dispatch.hpp"

#include "level_check.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"

namespace plixa::processing {

void process_section_plot(const SectionPlot& plot, const PlotRequest& request) {
    const bool debug = truthy(request.debug);
    OperationLog operation(plot.dispatcher, debug);
    const std::string word = plot.word;
    if (!truthy(request.use_mod)) {
        if (debug) log::debug("Skipping " + word + " (use_mod=False)");
        return;
    }
    if (is_missing(request.datasets_mod_by_exp)) {
        log::warning("Skipping " + word + ": no model data available");
        return;
    }
    if (is_missing(request.experiments)) {
        log::warning("Skipping " + word + ": no experiments provided");
        return;
    }
    // Comes after the missing-data check because it looks into the datasets themselves.
    if (!has_multiple_levels(request.datasets_mod_by_exp, request.variable, debug)) {
        log::info("Skipping " + word + " for " + py_str(request.variable) +
                  ": single-level or no vertical dimension found");
        return;
    }
    call_by_keyword(
        plot.driver,
        request_keywords(
            request, {"datasets_mod_by_exp", "config", "region", "variable", "time_avg",
                      "output_base", "save_plot_formats", "region_bounds", "start_date", "end_date",
                      "data_type", "obs_type", "mod_type", "experiments", "debug"}));
    // Reached only when the driver has returned; the skips above leave without it.
    operation.finish();
}

}  // namespace plixa::processing
