/*
 * Derives every file name of a pass from the request, then takes the time averages one by one
 * through merge and figures. PassNames holds what all time averages share and is built once;
 * TimeAverageFiles holds what differs and is rebuilt for each. The merge has to come first,
 * because the map and plot functions are given the base of the collocated file it writes. Merge,
 * station maps and time-series plots each run in their own guarded call, so a failure in one is
 * logged and the loop goes on.
 */
#include "collocation_pass.hpp"

#include <optional>

#include "figure_operations.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/file_names.hpp"

namespace plixa::stations {

namespace {

std::string text_of(py::handle value) { return py_str(value); }

// The series name of the experiments' station files, without the variable,
// period and time average.
std::string model_suffix(const PassRequest& r, const std::string& region) {
    // A truthy "mod_suffix_no_model" replaces the whole name; otherwise the name is joined from
    // the pieces that are set, in the order tavg, region, station_basename. With region "EU" and
    // station_basename "sites" the result is "tavg_EU_sites" when use_tavg is truthy and
    // "EU_sites" when it is not. With neither piece it is just "EU".
    py::object get = r.config.attr("get");
    py::object no_model = get("mod_suffix_no_model");
    const std::string station_basename = text_of(get("station_basename", ""));
    const std::string tavg_piece = truthy(r.use_tavg) ? "tavg" : "";
    if (!no_model.is_none() && truthy(no_model)) return text_of(no_model);
    if (!tavg_piece.empty() && !station_basename.empty())
        return tavg_piece + "_" + region + "_" + station_basename;
    if (!station_basename.empty()) return region + "_" + station_basename;
    if (!tavg_piece.empty()) return tavg_piece + "_" + region;
    return region;
}

// The experiments' names joined by "_", as the collocated file names them.
std::string mode_label_of(const py::list& experiments) {
    std::string mode_label;
    for (py::handle e : experiments) {
        if (e.is_none()) continue;  // an entry without a name has no part in the label
        // The separator depends on the label so far and not on the position, so a skipped entry
        // leaves no stray "_": "a", None, "b" gives "a_b", and None, "b" gives "b". An empty list
        // gives an empty label.
        mode_label += (mode_label.empty() ? "" : "_") + text_of(e);
    }
    return mode_label;
}

// What every time average of the pass shares.
struct PassNames {
    // Start and end are dates in the form YYYYMMDD, and period joins them, as in
    // "20200101-20201231". The same period goes into the observation, experiment and collocated
    // names, which keeps them matching.
    std::string start, end, period, region, var, format, output_base;
    std::string obs_suffix, model_suffix, mode_label, model;
    py::list experiments;
};

// The order of the steps matters: period needs start and end, both suffixes need region, and the
// mode label reads the experiments stored in the result.
PassNames pass_names(const PassRequest& r, py::list experiments) {
    PassNames n;
    // The parameter holds no list after this move, so later steps must read n.experiments.
    n.experiments = std::move(experiments);
    n.start = py_str(r.start_date.attr("strftime")("%Y%m%d"));
    n.end = py_str(r.end_date.attr("strftime")("%Y%m%d"));
    n.period = n.start + "-" + n.end;
    n.region = text_of(r.region);
    n.var = text_of(r.var);
    n.format = text_of(r.save_data_format);
    n.output_base = text_of(r.output_base);
    // Without an "obs_suffix" in the config, the observation type and region name the series: type
    // "ground" and region "EU" give "ground_EU".
    n.obs_suffix =
        text_of(r.config.attr("get")("obs_suffix", py::str(text_of(r.obs_type) + "_" + n.region)));
    n.model_suffix = model_suffix(r, n.region);
    n.mode_label = mode_label_of(n.experiments);
    n.model = text_of(r.model);
    return n;
}

// The files of one time average: the inputs of the merge (observations
// first) and the collocated file's base.
struct TimeAverageFiles {
    // The observation file is entry 0 and the experiments follow in their own order, so inputs[i +
    // 1] belongs to n.experiments[i]. The merge receives both lists, so a change to one loop must
    // keep them in step.
    py::list inputs;
    std::string model_base;
    std::string label;
    std::string collocated;
};

// Input names get the format as their extension here, while the collocated name stays a bare base,
// since the merge and the figures take the format as a separate argument. An experiment entry of
// None selects the model file without model or experiment name; a named one adds both.
TimeAverageFiles time_average_files(const PassRequest& r, const PassNames& n,
                                    const std::string& tavg) {
    TimeAverageFiles f;
    const std::string obs_base = series_name(n.obs_suffix, n.var, n.period, tavg);
    const std::string obs_file = data_file_base(n.output_base, obs_base) + "." + n.format;
    f.inputs.append(str_from_utf8(obs_file));
    if (r.debug) log::debug("[COLLOCATE] Obs file: " + obs_file);
    f.model_base = series_name(n.model_suffix, n.var, n.period, tavg);
    f.label = tavg;
    for (py::handle e : n.experiments) {
        const std::string file =
            (e.is_none() ? data_file_base(n.output_base, f.model_base)
                         : data_file_base(n.output_base, n.model + "_" + f.model_base,
                                          kExperimentSeriesWord, text_of(e))) +
            "." + n.format;
        // Each round replaces the label, so the title text carries the last entry: for "a" and "b"
        // with time average "monthly" it ends as "b monthly". With no experiments it stays
        // "monthly".
        f.label = e.is_none() ? tavg : text_of(e) + " " + tavg;
        f.inputs.append(str_from_utf8(file));
        if (r.debug) log::debug("[COLLOCATE] Mod file (" + text_of(e) + "): " + file);
    }
    // Built on the observation series name, with the model in front and the data type and mode
    // label passed along. The figures use this same base both to find the data and to name their
    // plots.
    f.collocated =
        data_file_base(n.output_base, n.model + "_" + obs_base, text_of(r.data_type), n.mode_label);
    if (r.debug) {
        log::debug("[COLLOCATE] → mode_label: " + n.mode_label);
        log::debug("[COLLOCATE] → com_basename: " + f.collocated);
    }
    return f;
}

// The collocated file of one time average; false (reported) when it failed.
bool merge_time_average(const PassRequest& r, const PassNames& n, const TimeAverageFiles& f,
                        const std::string& tavg) {
    // A failing time average is reported and the next one goes on; the
    // files of earlier ones stay.
    return guarded(
        [&] {
            // The title and attribute lookups sit inside the guard as well, so an error in them
            // counts as a failed time average and does not end the pass.
            py::tuple titled = own_global("get_plot_title_and_attrs")(
                r.config, r.readable_region, r.data_type, n.start, n.end, r.var, f.label);
            // Only the first item of the pair is used, as the subtitle of the global attributes.
            std::vector<py::object> pair = unpack_exactly(titled, 2);
            py::object attributes =
                own_global("get_global_attributes")(r.config, py::arg("subtitle") = pair[0]);
            // The keywords are the field names of MergeRequest, so a renamed field or argument has
            // to be changed in both places.
            own_global("merge_obs_mod")(
                py::arg("input_file_list") = f.inputs,
                py::arg("output_file_base") = str_from_utf8(f.collocated),
                py::arg("read_data_format") = r.read_data_format,
                py::arg("save_data_format") = r.save_data_format,
                py::arg("global_attributes") = attributes, py::arg("variable") = r.var,
                py::arg("obs_type") = r.obs_type, py::arg("mod_type") = r.mod_type,
                py::arg("experiments") = n.experiments, py::arg("suffix") = f.model_base,
                py::arg("debug") = r.debug, py::arg("config") = r.config);
            // The caller draws figures only on true.
            return true;
        },
        [&](const Failure& failure) {
            log::error("[COLLOCATE] Collocation failed for tavg=" + tavg + ": " +
                       failure.message());
            return false;
        });
}

// The station location and value maps of the collocated file (of the first
// time average only).
void draw_station_maps(const PassRequest& r, const PassNames& n, const std::string& collocated,
                       py::handle tavg_handle, const std::string& tavg) {
    // Both map functions are looked up before either is called, so if one is unavailable neither
    // map is drawn.
    std::optional<py::object> location =
        figure_operation("plixa.py.map_charts", "station_location_map_plot_from_file");
    std::optional<py::object> values =
        figure_operation("plixa.py.map_charts", "station_value_map_plot_from_file");
    if (!location || !values) {
        log::warning(
            "[COLLOCATE] The station maps of plixa.py.map_charts are not "
            "available: the collocated station maps are skipped.");
        return;
    }
    const py::str base = str_from_utf8(collocated);
    StagePart figures("figures");  // the caller counts the figures' time apart
    // One guard covers both maps: when the location map fails, the value map is not attempted.
    guarded(
        [&] {
            const std::string title = "Station Locations (collocated): " + n.var + " - " +
                                      text_of(r.readable_region) + " [" + n.start + " to " + n.end +
                                      "]";
            (*location)(
                py::arg("data_file_base") = base, py::arg("data_format") = r.save_data_format,
                py::arg("region") = r.region, py::arg("obs_type") = r.data_type,
                py::arg("region_bounds") = r.region_bounds, py::arg("plot_file_base") = base,
                py::arg("save_plot_formats") = r.save_plot_formats, py::arg("plot_title") = title,
                py::arg("start_date") = n.start, py::arg("end_date") = n.end,
                py::arg("variable") = r.var, py::arg("debug") = r.debug, py::arg("exp") = "com",
                py::arg("config") = r.config);
            (*values)(py::arg("data_file_base") = base, py::arg("data_format") = r.save_data_format,
                      py::arg("region") = r.region, py::arg("obs_type") = r.data_type,
                      py::arg("time_avg") = tavg_handle, py::arg("region_bounds") = r.region_bounds,
                      py::arg("plot_file_base") = base,
                      py::arg("save_plot_formats") = r.save_plot_formats,
                      py::arg("plot_title") = "", py::arg("start_date") = n.start,
                      py::arg("end_date") = n.end, py::arg("variable") = r.var,
                      py::arg("exp") = "com", py::arg("debug") = r.debug,
                      py::arg("config") = r.config);
            return 0;
        },
        [&](const Failure& failure) {
            log::error("[COLLOCATE] Station maps failed for tavg=" + tavg + ": " +
                       failure.message());
            return 0;
        });
}

// The time-series plots of the collocated file.
void draw_time_series(const PassRequest& r, const std::string& collocated, py::handle tavg_handle,
                      const std::string& tavg, bool& missing_reported) {
    // Looked up anew for each time average, but a missing function is warned about once per pass,
    // through the flag the caller keeps across the loop.
    std::optional<py::object> plots =
        figure_operation("plixa.py.series_charts", "process_time_series_plot_from_file");
    if (!plots) {
        if (!missing_reported)
            log::warning(
                "[COLLOCATE] plixa.py.series_charts is not available: the "
                "collocated time-series plots are skipped.");
        missing_reported = true;
        return;
    }
    const py::str base = str_from_utf8(collocated);
    StagePart figures("figures");
    guarded(
        [&] {
            (*plots)(py::arg("data_file_base") = base, py::arg("data_format") = r.save_data_format,
                     py::arg("model_files_dict") = "", py::arg("plot_file_base") = base,
                     py::arg("save_plot_formats") = r.save_plot_formats,
                     py::arg("config") = r.config, py::arg("plot_title") = "",
                     py::arg("variable") = r.var, py::arg("tavg") = tavg_handle,
                     py::arg("debug") = r.debug, py::arg("use_collocation") = r.use_collocation);
            return 0;
        },
        [&](const Failure& failure) {
            log::error("[COLLOCATE] Time-series plots failed for tavg=" + tavg + ": " +
                       failure.message());
            return 0;
        });
}

}  // namespace

// Failures of a merge or figure are logged and do not reach the caller; errors while the names are
// being built do, as that work is outside the guards.
void collocate_datasets(const PassRequest& r) {
    // None for the experiments leaves this list empty, and the merge then gets the observation
    // file alone. That differs from a list holding None, which adds the one model file without an
    // experiment name.
    py::list experiments;
    if (!r.experiments.is_none())
        for (py::handle e : r.experiments) experiments.append(e);
    OperationLog op("collocate_datasets", r.debug);
    if (r.debug)
        log::debug("Collocate datasets: " + text_of(r.data_type) + " for variable " +
                   text_of(r.var) + " and experiment " + text_of(experiments) + " ...");
    const PassNames names = pass_names(r, experiments);

    bool series_missing_reported = false;
    std::size_t position = 0;
    for (py::handle tavg_handle : r.time_averages) {
        // Counted before the merge can skip the round, so "first" means first in the list and not
        // first to succeed. If the merge of entry 0 fails, no later time average gets station
        // maps.
        const bool first = position++ == 0;
        const std::string tavg = text_of(tavg_handle);
        const TimeAverageFiles files = time_average_files(r, names, tavg);
        // Without a merged file there is nothing to draw, so both kinds of figure are skipped.
        if (!merge_time_average(r, names, files, tavg)) continue;
        if (first)
            draw_station_maps(r, names, files.collocated, tavg_handle, tavg);
        else if (r.debug)
            log::debug("Skipping collocation maps for tavg=" + tavg +
                       " (only generated for first time_avg)");
        // A "mean" time average gets no time-series plots, and neither does any time average when
        // mod_type is "mod_tavg". For "mean" then "monthly" with another mod_type, "mean" gets the
        // maps and "monthly" the time series.
        if (tavg != "mean" && !text_equals(r.mod_type, "mod_tavg"))
            draw_time_series(r, files.collocated, tavg_handle, tavg, series_missing_reported);
    }
    op.finish();
}

}  // namespace plixa::stations
