/*
 * Draws the collocated figures of one call: a regional mean figure and, with show_stations, one
 * figure per station. The entry function reads the options, finds the stations and keys, computes
 * the regional statistics once and hands all of it by reference to a CollocatedFigures object,
 * whose draw produces the files. Regional and station figures share the name suffix, the axis
 * label and any fixed limits, all worked out in the constructor. Each figure is owned by a guard
 * that closes it on every way out, and is saved only if a series was drawn.
 */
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

// What the figures of a call take from the configuration and arguments.
struct CollocatedOptions {
    bool fix_y_axis = false;
    bool show_stations = true;
    bool show_min_max = true;
    // Decides the scale and also whether fixed limits apply; see the constructor.
    bool log_y_axis = false;
    py::object force_full_year;
    py::dict labels;
    std::string region_label;
    std::string date_range;
};

CollocatedOptions collocated_options(const py::object& config, const py::object& tavg,
                                     const py::object& log_y_axis_argument) {
    // A configuration of None reads as an empty one, so the defaults given below apply.
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    CollocatedOptions options;
    options.fix_y_axis = settings.flag("fix_y_axis");
    options.show_stations = settings.flag("show_stations", true);
    options.show_min_max = settings.flag("show_min_max", true);
    // The argument wins over the configuration whenever it is not None, so False switches off a
    // log_y_axis flag that is set there.
    options.log_y_axis =
        log_y_axis_argument.is_none() ? settings.flag("log_y_axis") : truthy(log_y_axis_argument);
    options.force_full_year = settings.get("force_full_year");
    options.labels = experiment_label_map(config, kCollocatedFigureLabels);
    options.region_label =
        py_str(own_global("get_readable_region_name")(settings.get("plot_region", "Region")));
    // With text dates and a tavg of "daily" this gives, for example, "2020-01-01 to 2020-12-31
    // (daily)", which ends the figure titles.
    options.date_range = py_str(settings.get("start_date")) + " to " +
                         py_str(settings.get("end_date")) + " (" + py_str(tavg) + ")";
    return options;
}

// The entries of `mean` at the stamps of the regional time axis, missing
// values dropped.
StampSeries aligned_to(const std::vector<std::int64_t>& regional_time, const StampSeries& mean) {
    // One pass over both axes, so both must be in ascending order. With regional times 1, 2, 3, 4
    // and a mean of 5 at time 2 and NaN at time 4, only the pair (2, 5) is returned.
    StampSeries aligned;
    std::size_t row = 0;
    for (std::int64_t t : regional_time) {
        while (row < mean.stamps.size() && mean.stamps[row] < t) ++row;
        // The mean has no later stamps, so no remaining regional time can match.
        if (row == mean.stamps.size()) break;
        // A stamp missing from the mean and a NaN value are treated alike: nothing is added, and
        // plot_series shows the hole from the step it is given.
        if (mean.stamps[row] != t || std::isnan(mean.values[row])) continue;
        aligned.stamps.push_back(t);
        aligned.values.push_back(mean.values[row]);
    }
    return aligned;
}

// The keys drawn: the observation key (when held), then the experiments'.
std::vector<std::string> plot_keys(const CollocatedKeys& keys) {
    // The observation goes first, so it also leads the legend of a station figure.
    std::vector<std::string> drawn;
    if (keys.obs_key) drawn.push_back(*keys.obs_key);
    drawn.insert(drawn.end(), keys.exp_keys.begin(), keys.exp_keys.end());
    return drawn;
}

// The figures of one call: the regional means, then one per station.
class CollocatedFigures {
public:
    CollocatedFigures(const CollocatedOptions& options, const CollocatedKeys& keys,
                      const PairedRegionalStats& stats, DatetimeListConverter& converter,
                      const py::object& config, const py::object& data,
                      const py::object& plot_file_base, const py::object& save_plot_formats,
                      const py::object& plot_title, const py::object& variable,
                      const py::object& unit, bool debug);

    void regional_mean() const;
    // The regional mean figure, then (with `stations`) every station's.
    void draw(bool stations) const;

private:
    // Draws each experiment's regional mean; true when one is drawn.
    bool regional_experiments(const py::object& axes, std::int64_t step) const;
    // Returns false when the station had nothing to draw and no file was written.
    bool station_figure(std::size_t s) const;
    // Draws the station's series; true when one has a value.
    bool station_series(const py::object& axes, const py::object& site_id, const py::object& record,
                        const std::vector<std::int64_t>& times, std::int64_t step) const;
    void finish_axes(const py::object& axes) const;

    // The reference members point at objects of the caller, which must outlive this one. The entry
    // function keeps them as locals or parameters for the whole call.
    const CollocatedOptions& options_;
    const CollocatedKeys& keys_;
    const PairedRegionalStats& stats_;
    // A reference to a non-const object, so the const drawing methods can still convert times with
    // it.
    DatetimeListConverter& converter_;
    const py::object& config_;
    const py::object& data_;
    const py::object& save_plot_formats_;
    const py::object& plot_title_;
    const bool debug_;
    const std::string name_;
    const std::string base_;
    const std::vector<std::string> plot_keys_;
    // Empty unless fix_y_axis and show_stations are both on; finish_axes then leaves the limits to
    // matplotlib.
    YLimits y_limits_;
    bool fix_y_axis_ = false;
    std::string suffix_;  // the log, min-max and fixed-axis parts of the file names
    std::string y_label_;
};

CollocatedFigures::CollocatedFigures(const CollocatedOptions& options, const CollocatedKeys& keys,
                                     const PairedRegionalStats& stats,
                                     DatetimeListConverter& converter, const py::object& config,
                                     const py::object& data, const py::object& plot_file_base,
                                     const py::object& save_plot_formats,
                                     const py::object& plot_title, const py::object& variable,
                                     const py::object& unit, bool debug)
    : options_(options),
      keys_(keys),
      stats_(stats),
      converter_(converter),
      config_(config),
      data_(data),
      save_plot_formats_(save_plot_formats),
      plot_title_(plot_title),
      debug_(debug),
      name_(py_str(variable)),
      base_(py_str(plot_file_base)),
      plot_keys_(plot_keys(keys)) {
    std::string yfix;
    // Fixed limits are only worked out when station figures are drawn as well. Without them the
    // suffix stays without "_yfixed" and no limits are set, whatever fix_y_axis says.
    if (options.fix_y_axis && options.show_stations) {
        yfix = "_yfixed";
        // One range from the statistics' values serves every figure of the call, which makes the
        // station figures comparable by eye.
        y_limits_ = padded_range(stats.values);
        // Without a usable range the axis runs from 0 to 1, so the figures still share the same
        // limits.
        if (!y_limits_) y_limits_ = std::make_pair(0.0, 1.0);
    }
    // A logarithmic axis takes no fixed limits (the name keeps "_yfixed").
    fix_y_axis_ = options.fix_y_axis && !options.log_y_axis;
    // The parts come in a set order: log axis, station range and fixed limits together give
    // "_log_minmax_yfixed". Different settings thus write different files instead of replacing
    // each other's.
    suffix_ = std::string(options.log_y_axis ? "_log" : "") +
              (options.show_min_max ? "_minmax" : "") + yfix;
    y_label_ = axis_label(variable, unit);
}

void CollocatedFigures::finish_axes(const py::object& axes) const {
    // This and the logarithmic branch exclude each other, because the constructor clears
    // fix_y_axis_ when the axis is logarithmic.
    if (fix_y_axis_ && y_limits_) axes.attr("set_ylim")(y_limits_->first, y_limits_->second);
    if (options_.log_y_axis) axes.attr("set_yscale")("log");
    // Must follow set_yscale: changing the scale installs new tick locators, which would undo the
    // minor ticks switched on here.
    decorate_grid(axes);
}

bool CollocatedFigures::regional_experiments(const py::object& axes, std::int64_t step) const {
    bool drawn = false;
    for (const std::string& key : keys_.exp_keys) {
        // Covers both an experiment without any mean and one whose means are all NaN.
        auto found = stats_.experiment_means.find(key);
        if (found == stats_.experiment_means.end() || !any_value(found->second.values)) {
            log::warning("Skipping experiment " + key + ": all values are NaN.");
            continue;
        }
        const StampSeries mean = aligned_to(stats_.regional_time, found->second);
        // Reached when the experiment has values, but none at a stamp of the regional time axis.
        if (mean.stamps.empty()) {
            log::warning("Skipping experiment " + key + ": not enough data to plot (only " +
                         std::to_string(mean.stamps.size()) + " points).");
            continue;
        }
        // The order value 2 puts the experiments below the observation line, which uses 3.
        plot_series(
            axes, mean.stamps, mean.values, step, line_style(key, 1.5),
            py::dict("label"_a = data_key_label(options_.labels, key, name_), "zorder"_a = 2));
        drawn = true;
        // The regional axis cannot be empty here, since at least one of its stamps matched, so the
        // division is defined. 30 of 120 stamps print as 25.0%.
        if (debug_)
            log::debug("[" + key + "] valid data: " +
                       percent_text(static_cast<double>(mean.stamps.size()),
                                    static_cast<double>(stats_.regional_time.size())) +
                       "%");
    }
    return drawn;
}

void CollocatedFigures::regional_mean() const {
    // Declared before the figure exists, so that the early return below and any exception while
    // drawing still close it. pyplot keeps open figures alive until they are closed.
    FigureGuard guard;
    auto [figure, axes] = new_figure(10, 6);
    guard.reset(figure);
    py::object regional_time = stamp_index(stats_.regional_time);
    // The regional series share the step of the regional time axis.
    const std::int64_t step = typical_step(stats_.regional_time);
    // Tracks lines only. A station range on its own does not count, so a figure holding nothing
    // but the band is not written.
    bool drawn = false;
    if (options_.show_min_max)
        fill_band(axes, stats_.regional_time, stats_.regional_min, stats_.regional_max, step,
                  py::dict("color"_a = "gray", "alpha"_a = 0.2, "label"_a = "Station range"));
    if (keys_.obs_key) {
        // Unlike line_style, this leaves the line width of the style alone, so the observation
        // need not have the 1.5 of the experiments.
        py::dict style = own_global("get_line_style")("obs");  // as returned
        plot_series(axes, stats_.regional_time, stats_.obs_mean, step, style,
                    py::dict("label"_a = "Observation (mean)", "zorder"_a = 3));
        // An observation key whose regional mean is all NaN does not make the figure worth saving.
        drawn = any_value(stats_.obs_mean);
    }
    // The call stands first in its own statement so that the experiments are drawn even when the
    // observation already set the flag.
    if (regional_experiments(axes, step)) drawn = true;
    const std::string regional_base = base_ + "_regional_mean" + suffix_;
    if (!drawn) {
        log_not_written(regional_base);
        return;
    }
    std::string title =
        (keys_.obs_key || !keys_.exp_keys.empty())
            ? options_.region_label + ": " + name_ + " \u2014 " + options_.date_range
            : py_str(plot_title_);
    axes.attr("set_title")(title, py::arg("fontsize") = 14, py::arg("pad") = 6,
                           py::arg("alpha") = 0.8);
    axes.attr("set_xlabel")("Time", py::arg("fontsize") = 14);
    axes.attr("set_ylabel")(y_label_, py::arg("fontsize") = 14);
    format_time_axis(axes, regional_time, options_.force_full_year, config_);
    finish_axes(axes);
    axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 12,
                        py::arg("frameon") = false, py::arg("ncol") = 2);
    large_ticks(axes);
    save_figure(figure, regional_base, save_plot_formats_, config_);
}

bool CollocatedFigures::station_series(const py::object& axes, const py::object& site_id,
                                       const py::object& record,
                                       const std::vector<std::int64_t>& times,
                                       std::int64_t step) const {
    bool drawn = false;
    for (const std::string& key : plot_keys_) {
        // A station may lack some experiments; those are passed over without a message.
        if (!has_key(record, key)) continue;
        std::vector<double> values = record_values(record, key);
        // The loop below indexes times by the position of a value, so a mismatch must raise an
        // error before it.
        require_length(values.size(), times.size());
        std::vector<std::int64_t> stamps;
        std::vector<double> kept;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Missing values are removed rather than kept as NaN. For hourly times 0, 1, 2, 3 with
            // a NaN at 2, the stamps 0, 1, 3 remain, and the hourly step lets plot_series see the
            // hole between 1 and 3.
            if (std::isnan(values[i])) continue;
            stamps.push_back(times[i]);
            kept.push_back(values[i]);
        }
        if (kept.empty()) continue;
        // The observation key varies with the data, so it is recognised by comparison and mapped
        // to the fixed style name "obs" and to its own label.
        const bool observed = keys_.obs_key && key == *keys_.obs_key;
        py::object label = observed ? observation_label(options_.labels, config_)
                                    : data_key_label(options_.labels, key, name_);
        plot_series(axes, stamps, kept, step, line_style(observed ? "obs" : key, 1.5),
                    py::dict("label"_a = label));
        drawn = true;
        if (debug_)
            log::debug(
                "[" + py_str(site_id) + "] " + key + ": " +
                percent_text(static_cast<double>(kept.size()), static_cast<double>(times.size())) +
                "% valid");
    }
    return drawn;
}

// Draws the station at index s of station_ids. It reads only shared state and its own record, so
// stations can be drawn in any order.
bool CollocatedFigures::station_figure(std::size_t s) const {
    py::object site_id = keys_.station_ids[s];
    py::object record = data_[site_id];
    // Comes from the full time axis, not from the values that are left after dropping NaN, so a
    // sparse series does not pass its own spacing off as the normal one.
    std::vector<std::int64_t> times = record_times(record, converter_);
    // Every series of the station takes the step of its time axis.
    const std::int64_t step = typical_step(times);
    FigureGuard guard;
    auto [figure, axes] = new_figure(10, 6);
    guard.reset(figure);
    const bool drawn = station_series(axes, site_id, record, times, step);
    // A record without a site name is titled with its id.
    py::object site_name =
        has_key(record, "site_name") ? py::object(record[py::str("site_name")]) : site_id;
    py::object display = display_name(site_name);
    const std::string station_base = base_ + "_" + station_file_label(display, site_id) + suffix_;
    if (!drawn) {  // the guard closes the figure
        log_not_written(station_base);
        return false;
    }
    const std::string station_title = options_.region_label + " (" + py_str(display) + ")";
    axes.attr("set_title")(station_title + ": " + name_ + " \u2014 " + options_.date_range,
                           py::arg("fontsize") = 14, py::arg("pad") = 6, py::arg("alpha") = 0.8);
    axes.attr("set_xlabel")("Time", py::arg("fontsize") = 14);
    axes.attr("set_ylabel")(y_label_, py::arg("fontsize") = 14);
    // Uses the station's whole time axis, including times at which no series has a value.
    format_time_axis(axes, stamp_index(times), options_.force_full_year, config_);
    finish_axes(axes);
    axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 12,
                        py::arg("frameon") = false);
    large_ticks(axes);
    save_figure(figure, station_base, save_plot_formats_, config_);
    return true;
}

void CollocatedFigures::draw(bool stations) const {
    if (!stations) {
        regional_mean();
        return;
    }
    // The regional figure (item 0) and the stations' figures are drawn side
    // by side in worker processes; their records keep this order.
    const std::size_t station_count = py::len(keys_.station_ids);
    // Counts stations only; the regional figure is left out of the total and, below, out of the
    // updates.
    ProgressBar progress(station_count, "Station figures (collocated)", "station", false);
    // With 3 stations there are 4 items: 0 is the regional figure and 1 to 3 are stations 0 to 2.
    // An item may run in a worker process, where changes to memory stay behind, so its outcome has
    // to lie in the files, the log records and the returned bool.
    for_each_in_processes(
        station_count + 1, figure_workers(config_, station_count + 1),
        [&](std::size_t item) {
            if (item == 0) {
                regional_mean();
                return false;
            }
            return station_figure(item - 1);
        },
        [&](std::size_t item) {
            if (item > 0) progress.update();
        });
}

}  // namespace

// The parameters without a name are accepted and ignored. The return value is None on every path.
py::object plot_station_timeseries_collocation(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug, const py::object& log_y_axis_argument) {
    OperationLog operation(kOperation, debug);
    const CollocatedOptions options = collocated_options(config, tavg, log_y_axis_argument);
    // Changes matplotlib's global settings, so it has to run before the first figure is created,
    // and it stays in force after the call.
    py::module_::import("seaborn").attr("set_theme")(py::arg("style") = "whitegrid");

    DatetimeListConverter converter;
    const CollocatedKeys keys = collocated_keys(data, py_str(variable), converter);
    // Leaves before any statistics are computed, so the drawing code can count on at least one
    // station.
    if (py::len(keys.station_ids) == 0) {
        log::warning("No valid stations available for plotting.");
        return py::none();
    }
    if (debug) {
        log::debug("Using " + std::to_string(py::len(keys.station_ids)) +
                   " valid stations out of " + std::to_string(py::len(data)));
        log::debug("Detected keys: " + list_repr(plot_keys(keys)));
    }
    const PairedRegionalStats stats = paired_regional_stats(data, keys, converter);

    // Holds references to options, keys, stats and converter. They are declared earlier in this
    // function and so are destroyed after it.
    const CollocatedFigures figures(options, keys, stats, converter, config, data, plot_file_base,
                                    save_plot_formats, plot_title, variable, unit, debug);
    figures.draw(options.show_stations);
    if (!options.show_stations) return py::none();
    operation.finish(1);
    return py::none();
}

}  // namespace plixa::series_charts
