/*
 * Decides from the switches and data of a request whether a surface map driver is called, and with
 * which keywords. The two map functions that call a driver share one base set of keywords and
 * split on use_collocation: a true value leads to the collocation driver, a false one to the plain
 * surface driver, so one request reaches at most one of them. Their checks run before any keyword
 * is built, and a failed check logs its reason and returns.
 */
#include "surface_dispatch.hpp"

#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"

namespace plixa::processing {
namespace {

// What both surface drivers take first, in their order.
py::dict surface_keywords(const PlotRequest& request) {
    // debug is left to the callers, because process_surface_map puts its mode keywords in front of
    // it.
    return request_keywords(
        request, {"datasets_mod_by_exp", "station_timeseries_obs", "config", "region", "variable",
                  "time_avg", "output_base", "save_plot_formats", "region_bounds", "start_date",
                  "end_date", "data_type", "obs_type", "mod_type", "experiments"});
}

}  // namespace

void process_station_map(const PlotRequest& request) {
    OperationLog operation("process_station_map", truthy(request.debug));
    log::info("Station map plots for " + py_str(request.region) + ", " + py_str(request.variable) +
              " (" + py_str(request.time_avg) + ")");
    operation.finish();
}

void process_surface_collocation_map(const PlotRequest& request) {
    OperationLog operation("process_surface_collocation_map", truthy(request.debug));
    if (!truthy(request.use_collocation)) {
        log::info("SKIP: surface_collocation_map (use_collocation=" +
                  py_str(request.use_collocation) + ")");
        return;
    }
    // Both the model data and the experiments must be present; the data is tested first, so a
    // request lacking both logs only the data message.
    if (is_missing(request.datasets_mod_by_exp)) {
        log::info("SKIP: surface_collocation_map (datasets_mod_by_exp is None or empty)");
        return;
    }
    if (is_missing(request.experiments)) {
        log::info("SKIP: surface_collocation_map (experiments is None or empty: " +
                  py_str(request.experiments) + ")");
        return;
    }
    log::debug("CALLING: plot_surface_collocation_map for experiments " +
               py_str(request.experiments));
    py::dict keywords = surface_keywords(request);
    keywords["debug"] = request.debug;
    // An exception leaving this call is not caught here, so finish() is reached only when the
    // driver has returned normally.
    call_by_keyword("plot_surface_collocation_map", keywords);
    operation.finish();
}

void process_surface_map(const PlotRequest& request) {
    OperationLog operation("process_surface_map", truthy(request.debug));
    // Tested before use_mod and use_obs, so a collocation request stops here whatever those two
    // say.
    if (truthy(request.use_collocation)) {
        log::info("SKIP: surface_map (use_collocation=" + py_str(request.use_collocation) +
                  ", handled by process_surface_collocation_map)");
        return;
    }
    const bool use_mod = truthy(request.use_mod);
    const bool use_obs = truthy(request.use_obs);
    if (!use_mod && !use_obs) {
        log::info("SKIP: surface_map (use_mod=" + py_str(request.use_mod) +
                  ", use_obs=" + py_str(request.use_obs) + ")");
        return;
    }
    // Model data and experiments matter only with use_mod on. With both switches on, missing model
    // data ends the function even if observations exist; there is no fall back to an
    // observation-only map.
    if (use_mod) {
        if (is_missing(request.datasets_mod_by_exp)) {
            log::info("SKIP: surface_map (use_mod=True but no model data available)");
            return;
        }
        if (is_missing(request.experiments)) {
            log::info("SKIP: surface_map (use_mod=True but no experiments provided)");
            return;
        }
    }
    // The observations are what an observation-only map draws; with the
    // model switched on the driver draws the model maps without them.
    if (use_obs && !use_mod && is_missing(request.station_timeseries_obs)) {
        log::info("SKIP: surface_map (use_obs=True but no observation data available)");
        return;
    }
    log::debug("CALLING: plot_surface_map (use_mod=" + py_str(request.use_mod) +
               ", use_obs=" + py_str(request.use_obs) +
               ", use_collocation=" + py_str(request.use_collocation) + ")");
    py::dict keywords = surface_keywords(request);
    // The request's own Python objects are passed on, not the bools tested above.
    keywords["use_mod"] = request.use_mod;
    keywords["use_obs"] = request.use_obs;
    keywords["plot_avg"] = "avg";
    keywords["debug"] = request.debug;
    call_by_keyword("plot_surface_map", keywords);
    operation.finish();
}

}  // namespace plixa::processing
