#include "collocated_figures.hpp"

#include <algorithm>
#include <cmath>

#include "figure_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/processes.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "regional_tables.hpp"

namespace plixa::series_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_station_timeseries_collocation";

}  // namespace

py::object plot_station_timeseries_collocation(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug, const py::object& log_y_axis_argument) {
    OperationLog operation(kOperation, debug);
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    bool fix_y_axis = settings.flag("fix_y_axis");
    const bool show_stations = settings.flag("show_stations", true);
    const bool show_min_max = settings.flag("show_min_max", true);
    const bool log_y_axis =
        log_y_axis_argument.is_none() ? settings.flag("log_y_axis") : truthy(log_y_axis_argument);
    py::object force_full_year = settings.get("force_full_year");
    py::module_::import("seaborn").attr("set_theme")(py::arg("style") = "whitegrid");
    py::dict labels = experiment_label_map(config, kCollocatedFigureLabels);
    const std::string region_label =
        py_str(own_global("get_readable_region_name")(settings.get("plot_region", "Region")));
    const std::string date_range = py_str(settings.get("start_date")) + " to " +
                                   py_str(settings.get("end_date")) + " (" + py_str(tavg) + ")";
    const std::string name = py_str(variable);
    const std::string base = py_str(plot_file_base);
    DatetimeListConverter converter;

    CollocatedKeys keys = collocated_keys(data, name, converter);
    const py::list& station_ids = keys.station_ids;
    if (py::len(station_ids) == 0) {
        log::warning("No valid stations available for plotting.");
        return py::none();
    }
    const std::optional<std::string>& obs_key = keys.obs_key;
    const std::vector<std::string>& exp_keys = keys.exp_keys;
    std::vector<std::string> plot_keys;
    if (obs_key) plot_keys.push_back(*obs_key);
    plot_keys.insert(plot_keys.end(), exp_keys.begin(), exp_keys.end());
    if (debug) {
        log::debug("Using " + std::to_string(py::len(station_ids)) + " valid stations out of " +
                   std::to_string(py::len(data)));
        log::debug("Detected keys: " + list_repr(plot_keys));
    }

    PairedRegionalStats stats = paired_regional_stats(data, keys, converter);

    std::string yfix;
    YLimits y_limits;
    if (fix_y_axis && show_stations) {
        yfix = "_yfixed";
        y_limits = padded_range(stats.values);
        if (!y_limits) y_limits = std::make_pair(0.0, 1.0);
    }
    // A logarithmic axis takes no fixed limits (the name keeps "_yfixed").
    if (log_y_axis) fix_y_axis = false;
    const std::string log_piece = log_y_axis ? "_log" : "";
    const std::string mima = show_min_max ? "_minmax" : "";
    const std::string y_label = axis_label(variable, unit);

    auto finish_axes = [&](const py::object& axes) {
        if (fix_y_axis && y_limits) axes.attr("set_ylim")(y_limits->first, y_limits->second);
        if (log_y_axis) axes.attr("set_yscale")("log");
        decorate_grid(axes);
    };

    {
        FigureGuard guard;
        auto [figure, axes] = new_figure(10, 6);
        guard.reset(figure);
        py::object regional_time = stamp_index(stats.regional_time);
        // The regional series share the step of the regional time axis.
        const std::int64_t step = typical_step(stats.regional_time);
        bool drawn = false;
        if (show_min_max)
            fill_band(axes, stats.regional_time, stats.regional_min, stats.regional_max, step,
                      py::dict("color"_a = "gray", "alpha"_a = 0.2, "label"_a = "Station range"));
        if (obs_key) {
            py::dict style = own_global("get_line_style")("obs");  // as returned
            plot_series(axes, stats.regional_time, stats.obs_mean, step, style,
                        py::dict("label"_a = "Observation (mean)", "zorder"_a = 3));
            drawn = any_value(stats.obs_mean);
        }
        for (const std::string& key : exp_keys) {
            auto found = stats.experiment_means.find(key);
            if (found == stats.experiment_means.end() || !any_value(found->second.values)) {
                log::warning("Skipping experiment " + key + ": all values are NaN.");
                continue;
            }
            // Aligned to the regional time axis, missing values dropped.
            const StampSeries& mean = found->second;
            std::vector<std::int64_t> stamps;
            std::vector<double> values;
            std::size_t row = 0;
            for (std::int64_t t : stats.regional_time) {
                while (row < mean.stamps.size() && mean.stamps[row] < t) ++row;
                if (row == mean.stamps.size()) break;
                if (mean.stamps[row] != t || std::isnan(mean.values[row])) continue;
                stamps.push_back(t);
                values.push_back(mean.values[row]);
            }
            if (stamps.empty()) {
                log::warning("Skipping experiment " + key + ": not enough data to plot (only " +
                             std::to_string(stamps.size()) + " points).");
                continue;
            }
            plot_series(axes, stamps, values, step, line_style(key, 1.5),
                        py::dict("label"_a = data_key_label(labels, key, name), "zorder"_a = 2));
            drawn = true;
            if (debug)
                log::debug("[" + key + "] valid data: " +
                           percent_text(static_cast<double>(stamps.size()),
                                        static_cast<double>(stats.regional_time.size())) +
                           "%");
        }
        const std::string regional_base = base + "_regional_mean" + log_piece + mima + yfix;
        if (drawn) {
            std::string title = (obs_key || !exp_keys.empty())
                                    ? region_label + ": " + name + " \u2014 " + date_range
                                    : py_str(plot_title);
            axes.attr("set_title")(title, py::arg("fontsize") = 14, py::arg("pad") = 6,
                                   py::arg("alpha") = 0.8);
            axes.attr("set_xlabel")("Time", py::arg("fontsize") = 14);
            axes.attr("set_ylabel")(y_label, py::arg("fontsize") = 14);
            format_time_axis(axes, regional_time, force_full_year, config);
            finish_axes(axes);
            axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 12,
                                py::arg("frameon") = false, py::arg("ncol") = 2);
            large_ticks(axes);
            save_figure(figure, regional_base, save_plot_formats, config);
        } else {
            log_not_written(regional_base);
        }
    }

    if (!show_stations) return py::none();

    // The stations' figures are drawn side by side in worker processes.
    ProgressBar progress(py::len(station_ids), "Station figures (collocated)", "station", false);
    const std::size_t station_count = py::len(station_ids);
    for_each_in_processes(
        station_count, figure_workers(config, station_count),
        [&](std::size_t s) {
            py::object site_id = station_ids[s];
            py::object record = data[site_id];
            std::vector<std::int64_t> time_vector = record_times(record, converter);
            // Every series of the station takes the step of its time axis.
            const std::int64_t step = typical_step(time_vector);
            FigureGuard guard;
            auto [figure, axes] = new_figure(10, 6);
            guard.reset(figure);
            bool drawn = false;
            for (const std::string& key : plot_keys) {
                if (!has_key(record, key)) continue;
                std::vector<double> values = record_values(record, key);
                if (values.size() != time_vector.size())
                    throw py::value_error("Length of values (" + std::to_string(values.size()) +
                                          ") does not match length of index (" +
                                          std::to_string(time_vector.size()) + ")");
                std::vector<std::int64_t> stamps;
                std::vector<double> kept;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    if (std::isnan(values[i])) continue;
                    stamps.push_back(time_vector[i]);
                    kept.push_back(values[i]);
                }
                if (kept.empty()) continue;
                const bool observed = obs_key && key == *obs_key;
                py::object label = observed ? observation_label(labels, config)
                                            : data_key_label(labels, key, name);
                plot_series(axes, stamps, kept, step, line_style(observed ? "obs" : key, 1.5),
                            py::dict("label"_a = label));
                drawn = true;
                if (debug)
                    log::debug("[" + py_str(site_id) + "] " + key + ": " +
                               percent_text(static_cast<double>(kept.size()),
                                            static_cast<double>(time_vector.size())) +
                               "% valid");
            }
            py::object site_name =
                has_key(record, "site_name") ? py::object(record[py::str("site_name")]) : site_id;
            py::object display = display_name(site_name);
            const std::string station_base =
                base + "_" + station_file_label(display, site_id) + log_piece + mima + yfix;
            if (!drawn) {  // the guard closes the figure
                log_not_written(station_base);
                return false;
            }
            const std::string station_title = region_label + " (" + py_str(display) + ")";
            axes.attr("set_title")(station_title + ": " + name + " \u2014 " + date_range,
                                   py::arg("fontsize") = 14, py::arg("pad") = 6,
                                   py::arg("alpha") = 0.8);
            axes.attr("set_xlabel")("Time", py::arg("fontsize") = 14);
            axes.attr("set_ylabel")(y_label, py::arg("fontsize") = 14);
            format_time_axis(axes, stamp_index(time_vector), force_full_year, config);
            finish_axes(axes);
            axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 12,
                                py::arg("frameon") = false);
            large_ticks(axes);
            save_figure(figure, station_base, save_plot_formats, config);
            return true;
        },
        [&](std::size_t) { progress.update(); });
    operation.finish(1);
    return py::none();
}

}  // namespace plixa::series_charts
