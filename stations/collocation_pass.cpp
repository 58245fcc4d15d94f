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
#include "plixa/pure/file_names.hpp"

namespace plixa::stations {

namespace {

std::string text_of(py::handle value) { return py_str(value); }

}  // namespace

void collocate_datasets(const PassRequest& r) {
    const bool debug = truthy(r.debug);
    py::list experiments;
    if (!r.experiments.is_none())
        for (py::handle e : r.experiments) experiments.append(e);
    OperationLog op("collocate_datasets", debug);
    if (debug)
        log::debug("Collocate datasets: " + text_of(r.data_type) + " for variable " +
                   text_of(r.var) + " and experiment " + text_of(experiments) + " ...");
    const std::string start = py_str(r.start_date.attr("strftime")("%Y%m%d"));
    const std::string end = py_str(r.end_date.attr("strftime")("%Y%m%d"));
    const std::string period = start + "-" + end;
    const std::string region = text_of(r.region);
    const std::string var = text_of(r.var);
    const std::string format = text_of(r.save_data_format);
    const std::string output_base = text_of(r.output_base);

    py::object get = r.config.attr("get");
    const std::string obs_suffix =
        text_of(get("obs_suffix", py::str(text_of(r.obs_type) + "_" + region)));
    py::object no_model = get("mod_suffix_no_model");
    const std::string station_basename = text_of(get("station_basename", ""));
    const std::string tavg_piece = truthy(r.use_tavg) ? "tavg" : "";
    std::string model_suffix;
    if (!no_model.is_none() && truthy(no_model)) {
        model_suffix = text_of(no_model);
    } else if (!tavg_piece.empty() && !station_basename.empty()) {
        model_suffix = tavg_piece + "_" + region + "_" + station_basename;
    } else if (!station_basename.empty()) {
        model_suffix = region + "_" + station_basename;
    } else if (!tavg_piece.empty()) {
        model_suffix = tavg_piece + "_" + region;
    } else {
        model_suffix = region;
    }
    std::string mode_label;
    for (py::handle e : experiments) {
        if (e.is_none()) continue;  // an entry without a name has no part in the label
        mode_label += (mode_label.empty() ? "" : "_") + text_of(e);
    }
    const std::string model = text_of(r.model);

    bool maps_missing_reported = false, series_missing_reported = false;
    std::size_t position = 0;
    for (py::handle tavg_handle : r.time_averages) {
        const bool first = position++ == 0;
        const std::string tavg = text_of(tavg_handle);
        const std::string obs_base = series_name(obs_suffix, var, period, tavg);
        const std::string obs_file = data_file_base(output_base, obs_base) + "." + format;
        py::list inputs;
        inputs.append(obs_file);
        if (debug) log::debug("[COLLOCATE] Obs file: " + obs_file);
        const std::string model_base = series_name(model_suffix, var, period, tavg);
        std::string label = tavg;
        for (py::handle e : experiments) {
            const std::string file =
                (e.is_none() ? data_file_base(output_base, model_base)
                             : data_file_base(output_base, model + "_" + model_base,
                                              kExperimentSeriesWord, text_of(e))) +
                "." + format;
            label = e.is_none() ? tavg : text_of(e) + " " + tavg;
            inputs.append(file);
            if (debug) log::debug("[COLLOCATE] Mod file (" + text_of(e) + "): " + file);
        }
        const std::string collocated =
            data_file_base(output_base, model + "_" + obs_base, text_of(r.data_type), mode_label);
        if (debug) {
            log::debug("[COLLOCATE] → mode_label: " + mode_label);
            log::debug("[COLLOCATE] → com_basename: " + collocated);
        }
        // A failing time average is reported and the next one goes on; the
        // files of earlier ones stay.
        const bool merged = guarded(
            [&] {
                py::tuple titled = own_global("get_plot_title_and_attrs")(
                    r.config, r.readable_region, r.data_type, start, end, r.var, label);
                std::vector<py::object> pair = unpack_exactly(titled, 2);
                py::object attributes =
                    own_global("get_global_attributes")(r.config, py::arg("subtitle") = pair[0]);
                own_global("merge_obs_mod")(
                    py::arg("input_file_list") = inputs, py::arg("output_file_base") = collocated,
                    py::arg("read_data_format") = r.read_data_format,
                    py::arg("save_data_format") = r.save_data_format,
                    py::arg("global_attributes") = attributes, py::arg("variable") = r.var,
                    py::arg("obs_type") = r.obs_type, py::arg("mod_type") = r.mod_type,
                    py::arg("experiments") = experiments, py::arg("suffix") = model_base,
                    py::arg("debug") = r.debug, py::arg("config") = r.config);
                return true;
            },
            [&](const Failure& failure) {
                log::error("[COLLOCATE] Collocation failed for tavg=" + tavg + ": " +
                           failure.message());
                return false;
            });
        if (!merged) continue;

        if (first) {
            std::optional<py::object> location =
                figure_operation("plixa.py.map_charts", "station_location_map_plot_from_file");
            std::optional<py::object> values =
                figure_operation("plixa.py.map_charts", "station_value_map_plot_from_file");
            if (!location || !values) {
                if (!maps_missing_reported)
                    log::warning(
                        "[COLLOCATE] The station maps of plixa.py.map_charts are not "
                        "available: the collocated station maps are skipped.");
                maps_missing_reported = true;
            } else {
                StagePart figures("figures");  // the caller counts the figures' time apart
                guarded(
                    [&] {
                        const std::string title = "Station Locations (collocated): " + var + " - " +
                                                  text_of(r.readable_region) + " [" + start +
                                                  " to " + end + "]";
                        (*location)(py::arg("data_file_base") = collocated,
                                    py::arg("data_format") = r.save_data_format,
                                    py::arg("region") = r.region, py::arg("obs_type") = r.data_type,
                                    py::arg("region_bounds") = r.region_bounds,
                                    py::arg("plot_file_base") = collocated,
                                    py::arg("save_plot_formats") = r.save_plot_formats,
                                    py::arg("plot_title") = title, py::arg("start_date") = start,
                                    py::arg("end_date") = end, py::arg("variable") = r.var,
                                    py::arg("debug") = r.debug, py::arg("exp") = "com",
                                    py::arg("config") = r.config);
                        (*values)(py::arg("data_file_base") = collocated,
                                  py::arg("data_format") = r.save_data_format,
                                  py::arg("region") = r.region, py::arg("obs_type") = r.data_type,
                                  py::arg("time_avg") = tavg_handle,
                                  py::arg("region_bounds") = r.region_bounds,
                                  py::arg("plot_file_base") = collocated,
                                  py::arg("save_plot_formats") = r.save_plot_formats,
                                  py::arg("plot_title") = "", py::arg("start_date") = start,
                                  py::arg("end_date") = end, py::arg("variable") = r.var,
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
        } else if (debug) {
            log::debug("Skipping collocation maps for tavg=" + tavg +
                       " (only generated for first time_avg)");
        }

        if (tavg != "mean" && !text_equals(r.mod_type, "mod_tavg")) {
            std::optional<py::object> plots =
                figure_operation("plixa.py.series_charts", "process_time_series_plot_from_file");
            if (!plots) {
                if (!series_missing_reported)
                    log::warning(
                        "[COLLOCATE] plixa.py.series_charts is not available: the "
                        "collocated time-series plots are skipped.");
                series_missing_reported = true;
                continue;
            }
            StagePart figures("figures");
            guarded(
                [&] {
                    (*plots)(
                        py::arg("data_file_base") = collocated,
                        py::arg("data_format") = r.save_data_format,
                        py::arg("model_files_dict") = "", py::arg("plot_file_base") = collocated,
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
    }
    op.finish();
}

}  // namespace plixa::stations
