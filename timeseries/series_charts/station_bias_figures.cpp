/*
 * Draws one bias figure per station, with a line and an RMSE band for each experiment that has
 * pairs there. A scan over the sites first collects the experiment keys, and an optional second
 * one finds a common y range; both must finish before the drawing starts, because the per-station
 * callback reads their results. Within a figure, bias_and_rmse pairs model with observation, and
 * its empty result leaves an experiment out. The station callback runs through worker processes,
 * with a separate callback for progress.
 */
#include <cmath>
#include <optional>
#include <set>

#include "bias_figures.hpp"
#include "figure_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/processes.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "regional_tables.hpp"

namespace plixa::series_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_station_bias_collocation";

// Bias (model - observation) of the pairs with both values, in index order,
// and its RMSE; nothing without a pair.
struct BiasAndRmse {
    std::vector<std::int64_t> stamps;
    std::vector<double> bias;
    // Set only when at least one pair exists; a result without pairs is never returned.
    double rmse;
};

// All three lists must have the same length, as one index runs through them. Observations 10, 10,
// NaN against model values 11, 17, 12 give biases 1 and 7 and an RMSE of sqrt(50 / 2) = 5; the
// third time is dropped.
std::optional<BiasAndRmse> bias_and_rmse(const std::vector<std::int64_t>& times,
                                         const std::vector<double>& obs,
                                         const std::vector<double>& model) {
    BiasAndRmse result;
    double squares = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (std::isnan(obs[i]) || std::isnan(model[i])) continue;
        double difference = model[i] - obs[i];
        result.stamps.push_back(times[i]);
        result.bias.push_back(difference);
        squares += difference * difference;
    }
    if (result.bias.empty()) return std::nullopt;
    result.rmse = std::sqrt(squares / static_cast<double>(result.bias.size()));
    return result;
}

// The site's list under `key` on its time index, or an empty series when the
// site lacks the key (then nothing pairs).
std::vector<double> values_on_index(const py::object& record, const std::string& key,
                                    std::size_t size) {
    // A full-length NaN list lets bias_and_rmse index it like real data and find no pair.
    if (!has_key(record, key)) return std::vector<double>(size, std::nan(""));
    std::vector<double> values = record_values(record, key);
    require_length(values.size(), size);
    return values;
}

}  // namespace

// Returns None when no site carries an experiment key, otherwise True, even if some stations had
// nothing to draw. Experiments are found from the record keys: for a variable `v`, `v_obs` is the
// observation and `v_x` an experiment named `x`.
py::object plot_station_bias_collocation(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& /*plot_title*/, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug) {
    OperationLog operation(kOperation, debug);
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    const std::string period = "[" + py_str(settings.get("start_date")) + " to " +
                               py_str(settings.get("end_date")) + "] (" + py_str(tavg) + ")";
    py::object force_full_year = settings.get("force_full_year");
    const bool fix_y_axis = settings.flag("fix_y_axis");
    const bool show_stations = settings.flag("show_stations", true);

    const std::string name = py_str(variable);
    const std::string obs_key = name + "_obs";
    const std::string prefix = name + "_";
    py::list site_ids = sorted_site_ids(data);
    // A set merges keys that several sites share and keeps them sorted, so experiments come in the
    // same order in each figure.
    std::set<std::string> key_set;
    for (py::handle site_id : site_ids)
        for (const std::string& key : text_keys(data[site_id]))
            if (key != obs_key && starts_with(key, prefix)) key_set.insert(key);
    if (key_set.empty()) {
        log::warning("No experiments found to compute bias.");
        return py::none();
    }
    std::vector<std::pair<std::string, std::string>> experiments;  // key, name
    for (const std::string& key : key_set)
        experiments.emplace_back(key, replace_all(key, prefix, ""));

    DatetimeListConverter converter;
    auto site_series = [&](const py::object& record) { return record_times(record, converter); };

    YLimits y_limits;
    // The shared range needs the bias of all stations before the first figure is drawn, hence this
    // extra pass over the data.
    if (fix_y_axis && show_stations) {
        ValueRange range;
        for (py::handle site_id : site_ids) {
            py::object record = data[site_id];
            std::vector<std::int64_t> times = site_series(record);
            std::vector<double> obs = values_on_index(record, obs_key, times.size());
            for (const auto& [key, experiment] : experiments) {
                std::optional<BiasAndRmse> pair =
                    bias_and_rmse(times, obs, values_on_index(record, key, times.size()));
                if (!pair) continue;
                for (double b : pair->bias) {
                    // The band's edges count, not just the line: a bias of 2 with an RMSE of 3
                    // contributes -1 and 5.
                    range.add(b - pair->rmse);
                    range.add(b + pair->rmse);
                }
            }
        }
        // Stays without a value when nothing paired, and the figures then get no fixed limits.
        y_limits = padded_range(range);
    }

    const std::string y_label = axis_label(variable, unit, " Bias");
    const std::string base = py_str(plot_file_base);
    // The stations' figures are drawn side by side in worker processes.
    ProgressBar progress(py::len(site_ids), "Station figures (bias)", "station", false);
    const std::size_t station_count = py::len(site_ids);
    for_each_in_processes(
        station_count, figure_workers(config, station_count),
        [&](std::size_t s) {
            py::object site_id = site_ids[s];
            py::object record = data[site_id];
            std::vector<std::int64_t> times = site_series(record);
            // Measured on the site's full time list, not on the pairs, so dropped pairs cannot
            // lengthen it. In hourly data one dropped pair leaves a distance of 2 h, which exceeds
            // 1.5 steps and so counts as a gap by the rule of broken_at_gaps.
            const std::int64_t step = typical_step(times);
            std::vector<double> obs = values_on_index(record, obs_key, times.size());
            FigureGuard guard;
            auto [figure, axes] = new_figure(12, 6);
            // Handed to the guard before anything is drawn, so the figure is also closed when a
            // later call throws.
            guard.reset(figure);
            // Empty until an experiment is drawn; it serves both as the test for saving and as the
            // source of the time axis.
            std::optional<std::vector<std::int64_t>> last_drawn;
            for (const auto& [key, experiment] : experiments) {
                std::optional<BiasAndRmse> pair =
                    bias_and_rmse(times, obs, values_on_index(record, key, times.size()));
                if (!pair) continue;
                py::list lines = plot_series(axes, pair->stamps, pair->bias, step, py::dict(),
                                             py::dict("linestyle"_a = "-", "linewidth"_a = 1.5,
                                                      "label"_a = experiment + " bias"));
                // The band reuses the colour the line was given, so the two read as one
                // experiment.
                py::object color = lines[0].attr("get_color")();
                // The band has a constant half-width: the experiment's RMSE at this station, taken
                // from and added to each bias value.
                std::vector<double> low(pair->bias), high(pair->bias);
                for (std::size_t i = 0; i < low.size(); ++i) {
                    low[i] -= pair->rmse;
                    high[i] += pair->rmse;
                }
                fill_band(axes, pair->stamps, low, high, step,
                          py::dict("alpha"_a = 0.2, "color"_a = color));
                last_drawn = pair->stamps;
            }
            // The site id comes from the data: sanitised, it cannot leave the folder.
            const std::string station_base =
                base + "_" + sanitize_filename(py_str(site_id)) + "_bias";
            if (!last_drawn) {  // the guard closes the figure
                log_not_written(station_base);
                return false;
            }
            axes.attr("axhline")(0, py::arg("color") = "gray", py::arg("linestyle") = ":",
                                 py::arg("linewidth") = 1);
            py::object site_name =
                has_key(record, "site_name") ? py::object(record[py::str("site_name")]) : site_id;
            py::object station = display_name(site_name);
            axes.attr("set_title")(py_str(station) + " (" + py_str(site_id) + "): " + name +
                                       " Bias [model - obs] \u2014 " + period,
                                   py::arg("fontsize") = 12);
            axes.attr("set_ylabel")(y_label);
            axes.attr("set_xlabel")("Time");
            format_time_axis(axes, stamp_index(*last_drawn), force_full_year, config);
            // Comes after plotting and time-axis formatting, so the common range replaces limits
            // derived from this station's data.
            if (fix_y_axis && y_limits) axes.attr("set_ylim")(y_limits->first, y_limits->second);
            axes.attr("grid")(true, py::arg("linestyle") = "--", py::arg("alpha") = 0.5);
            axes.attr("set_axisbelow")(true);
            axes.attr("legend")(py::arg("loc") = "upper right", py::arg("frameon") = false);
            save_figure(figure, station_base, save_plot_formats, config);
            return true;
        },
        [&](std::size_t) { progress.update(); });
    operation.finish(1);
    return py::bool_(true);
}

}  // namespace plixa::series_charts
