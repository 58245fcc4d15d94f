/*
 * Draws curves of model minus observation with a shaded band: one regional figure, then on request
 * one figure per station. plot_station_timeseries_bias reads the options and computes the regional
 * biases, and returns early when there are none. BiasFigures then keeps references to those inputs
 * and fixes the y limits and label once, so that all figures of a call match. Both kinds of figure
 * take the same path: draw_bias for each experiment, decorate once the curves exist, then
 * save_figure. The regional figure is saved before the station figures are spread over worker
 * processes.
 */
#include "bias_figures.hpp"

#include <cmath>

#include "figure_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/processes.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "regional_tables.hpp"

namespace plixa::series_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_station_timeseries_bias";

// Written as Python prints the shape of a one-dimensional array: 12 gives "(12,)".
std::string shape_text(std::size_t n) { return "(" + std::to_string(n) + ",)"; }

// The extremes of the values without NaN (NaN when there is none).
std::pair<double, double> extremes(const std::vector<double>& values) {
    ValueRange range;
    range.add(values);
    if (range.empty()) return {std::nan(""), std::nan("")};
    return {range.low, range.high};
}

// Gives one edge of a band: a bias of 2 with a band of 0.5 becomes 1.5 for sign -1 and 2.5 for
// sign +1. The second vector must be at least as long as the first, and a NaN in either gives NaN
// at that place.
std::vector<double> shifted(const std::vector<double>& values, const std::vector<double>& by,
                            double sign) {
    std::vector<double> result(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) result[i] = values[i] + sign * by[i];
    return result;
}

// Draws one bias curve with its band (skipped when the band is all NaN),
// both broken where steps of `step` are missing.
void draw_bias(const py::object& axes, const std::vector<std::int64_t>& stamps,
               const std::vector<double>& bias, const std::vector<double>& band,
               const py::object& label, const std::string& key, std::int64_t step) {
    py::dict style = line_style(key, 1.5);
    plot_series(axes, stamps, bias, step, style, py::dict("label"_a = label));
    // The curve is already on the axes at this point, so only the shading and its legend entry are
    // left out.
    if (!any_value(band)) return;
    // The band takes the colour of its curve so the two can be matched by eye; gray stands in when
    // the style of the key sets no colour.
    py::object color = style.contains("color") ? py::object(style["color"]) : py::str("gray");
    fill_band(
        axes, stamps, shifted(bias, band, -1.0), shifted(bias, band, 1.0), step,
        py::dict("color"_a = color, "alpha"_a = 0.2, "label"_a = py_str(label) + " \u00b1\u03c3"));
}

// What the figures of a call take from the configuration and arguments.
struct BiasOptions {
    std::string region;
    std::string period;
    bool show_stations = false;
    bool fix_y_axis = false;
    bool debug_extended = false;
    // Kept as the Python object it was configured as and handed on unchanged to format_time_axis.
    py::object force_full_year;
    py::dict labels;
};

BiasOptions bias_options(const py::object& config, const py::object& tavg) {
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    BiasOptions options;
    options.region =
        py_str(own_global("get_readable_region_name")(settings.get("plot_region", "Region")));
    // Reads as "START to END (TAVG)" and ends the title of each figure.
    options.period = py_str(settings.get("start_date")) + " to " +
                     py_str(settings.get("end_date")) + " (" + py_str(tavg) + ")";
    options.show_stations = settings.flag("show_stations");
    options.fix_y_axis = settings.flag("fix_y_axis");
    options.debug_extended = settings.flag("debug_extended");
    options.force_full_year = settings.get("force_full_year");
    options.labels = experiment_label_map(config, kSeriesFigureLabels);
    return options;
}

// The common y range of the figures (fix_y_axis with show_stations): every
// regional bias with its band.
YLimits bias_limits(const BiasOptions& options, const std::map<std::string, RegionalBias>& biases) {
    // Without station figures the regional one has nothing to share a scale with, so no limits are
    // set and the axis scales itself.
    if (!options.fix_y_axis || !options.show_stations) return std::nullopt;
    ValueRange range;
    for (const auto& [key, bias] : biases) {
        // The bare bias is added as well as the band edges, because where the band is NaN both
        // edges are NaN and the curve's own value would be missing from the range.
        range.add(bias.bias);
        range.add(shifted(bias.bias, bias.band, -1.0));
        range.add(shifted(bias.bias, bias.band, 1.0));
    }
    return padded_range(range);
}

// The figures of one call: the regional bias, then one per station.
class BiasFigures {
public:
    // Most arguments are kept as references, so the caller must keep them alive as long as this
    // object. The variable and unit are used only here, to build the y label.
    BiasFigures(const BiasOptions& options, const std::map<std::string, RegionalBias>& biases,
                const std::vector<std::string>& keys, const py::list& site_ids,
                DatetimeListConverter& converter, const py::object& config, const py::object& data,
                const std::string& name, const std::string& base,
                const py::object& save_plot_formats, const py::object& variable,
                const py::object& unit, bool debug)
        : options_(options),
          biases_(biases),
          keys_(keys),
          site_ids_(site_ids),
          converter_(converter),
          config_(config),
          data_(data),
          name_(name),
          obs_key_(name + "_obs"),
          base_(base),
          save_plot_formats_(save_plot_formats),
          debug_(debug),
          y_limits_(bias_limits(options, biases)),
          y_label_(axis_label(variable, unit, " Bias")) {}

    void regional_bias() const;
    // The number of stations drawn.
    std::size_t each_station() const;

private:
    void decorate(const py::object& axes, const std::string& title, double zero_alpha,
                  const std::optional<std::vector<std::int64_t>>& time_reference) const;
    // The debug lines of a regional bias and, with debug_extended, its
    // values in a file beside the figures.
    void report(const std::string& key, const RegionalBias& bias,
                const std::vector<double>& band) const;
    // True once the figure has been saved; false when the station has no observations or no
    // experiment overlaps them.
    bool station_figure(std::size_t s) const;

    const BiasOptions& options_;
    const std::map<std::string, RegionalBias>& biases_;
    const std::vector<std::string>& keys_;
    const py::list& site_ids_;
    // Not const, unlike the other references: it is passed on to record_times, which the const
    // station_figure calls for each station.
    DatetimeListConverter& converter_;
    const py::object& config_;
    const py::object& data_;
    const std::string& name_;
    // Owned, not referenced, since the string is built in the constructor and belongs to no
    // caller.
    const std::string obs_key_;
    const std::string& base_;
    const py::object& save_plot_formats_;
    const bool debug_;
    // Empty unless both fix_y_axis and show_stations are set, so decorate tests it before use.
    const YLimits y_limits_;
    const std::string y_label_;
};

// Must run after the curves are drawn, because the legend collects the labelled artists that exist
// when it is called. The opacity of the zero line is the caller's choice: 0.7 for the regional
// figure, 0.9 for stations.
void BiasFigures::decorate(const py::object& axes, const std::string& title, double zero_alpha,
                           const std::optional<std::vector<std::int64_t>>& time_reference) const {
    axes.attr("set_title")(title, py::arg("fontsize") = 14, py::arg("pad") = 6,
                           py::arg("alpha") = 0.8);
    axes.attr("axhline")(0, py::arg("color") = "black", py::arg("linewidth") = 1.0,
                         py::arg("linestyle") = "--", py::arg("alpha") = zero_alpha);
    axes.attr("set_xlabel")("Time", py::arg("fontsize") = 14);
    axes.attr("set_ylabel")(y_label_, py::arg("fontsize") = 14);
    if (time_reference)
        format_time_axis(axes, stamp_index(*time_reference), options_.force_full_year, config_);
    else
        log::warning("No valid time series for regional bias plot \u2014 axis format skipped.");
    // The flag alone is not enough: with fix_y_axis but no station figures there are no limits to
    // apply.
    if (options_.fix_y_axis && y_limits_)
        axes.attr("set_ylim")(y_limits_->first, y_limits_->second);
    // Minor grid lines are drawn at minor ticks, so without this call the fine grid below would
    // have no positions.
    axes.attr("minorticks_on")();
    axes.attr("grid")(true, py::arg("which") = "major", py::arg("linestyle") = "-",
                      py::arg("linewidth") = 0.3);
    axes.attr("grid")(true, py::arg("which") = "minor", py::arg("linestyle") = ":",
                      py::arg("linewidth") = 0.2);
    // Puts the grid beneath the curves and bands.
    axes.attr("set_axisbelow")(true);
    axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 12,
                        py::arg("frameon") = false, py::arg("ncol") = 2);
    large_ticks(axes);
}

// Takes the band twice on purpose: bias.band is the series as computed, while the separate
// argument is the gap-filled one that gets drawn. The RMSE shape line describes the first, the NaN
// count and min/max the second.
void BiasFigures::report(const std::string& key, const RegionalBias& bias,
                         const std::vector<double>& band) const {
    if (debug_) {
        std::size_t missing = 0;
        // Each NaN adds one, as the bool converts to 0 or 1.
        for (double v : band) missing += std::isnan(v);
        auto [low, high] = extremes(band);
        print_stdout("[" + key + "] Bias mean shape: " + shape_text(bias.bias.size()));
        print_stdout("[" + key + "] RMSE shape: " + shape_text(bias.band.size()));
        print_stdout("[" + key + "] RMSE band NaNs: " + std::to_string(missing) + " / " +
                     std::to_string(band.size()));
        print_stdout("[" + key + "] RMSE band min/max: " + float_repr(low) + " / " +
                     float_repr(high));
    }
    if (options_.debug_extended) {
        // Beside the figures, one file per model key.
        const std::string path = base_ + "_debug_bias_mean_" + sanitize_filename(key) + ".csv";
        py::object series = cached_attr("pandas", "Series")(value_array(bias.bias));
        // The callback writes to the temporary name it is given, not to the final path; writing to
        // the path directly would bypass write_replacing.
        write_replacing(path, [&](const std::string& temporary) {
            series.attr("to_csv")(str_from_utf8(temporary), py::arg("index") = false);
        });
    }
}

void BiasFigures::regional_bias() const {
    FigureGuard guard;
    auto [figure, axes] = new_figure(10, 6);
    // The figure is handed to the guard right after it is created, before any drawing call can
    // throw.
    guard.reset(figure);
    std::optional<std::vector<std::int64_t>> reference;
    for (const auto& [key, bias] : biases_) {
        py::object label = data_key_label(options_.labels, key, name_);
        // Only the drawn band has its gaps filled; the bias curve keeps its own.
        std::vector<double> band = fill_gaps(bias.band);
        if (!any_value(band))
            log::warning("\u00b1\u03c3 band for " + py_str(label) +
                         " is all NaN \u2014 skipping shading.");
        report(key, bias, band);
        // Each pass replaces the stamps, so the time axis is formatted from the last experiment in
        // the key order of the map.
        reference = bias.stamps;
        draw_bias(axes, bias.stamps, bias.bias, band, label, key, typical_step(bias.stamps));
    }
    decorate(axes, options_.region + ": " + name_ + " Bias [model - obs] \u2014 " + options_.period,
             0.7, reference);
    save_figure(figure, base_ + "_regional_bias", save_plot_formats_, config_);
}

// Draws one station from its own record, independent of the regional biases. Each experiment is
// paired with the observations separately, so two curves of one figure may cover different times.
bool BiasFigures::station_figure(std::size_t s) const {
    py::object site_id = site_ids_[s];
    py::object record = data_[site_id];
    // Checked before a figure is created, so a station without observations costs nothing more
    // than this lookup.
    if (!has_key(record, obs_key_) || py::len(record[py::str(obs_key_)]) == 0) return false;
    py::object site_name =
        has_key(record, "site_name") ? py::object(record[py::str("site_name")]) : site_id;
    py::object display = display_name(site_name);
    std::vector<std::int64_t> times = record_times(record, converter_);
    // Taken from the full time list, not from the times left after NaN pairs are dropped. With
    // hourly data and a NaN at 02:00, the stamps 01:00 and 03:00 lie two steps apart, so the curve
    // is broken there instead of bridging the gap.
    const std::int64_t step = typical_step(times);
    std::vector<double> obs = record_values(record, obs_key_);
    FigureGuard guard;
    auto [figure, axes] = new_figure(10, 6);
    guard.reset(figure);
    bool drawn = false;
    std::optional<std::vector<std::int64_t>> reference;
    for (const std::string& key : keys_) {
        if (!has_key(record, key) || py::len(record[py::str(key)]) == 0) continue;
        std::vector<double> model = record_values(record, key);
        // The loop below indexes times, observations and model values with one counter, so unequal
        // lengths would read past the end or pair the wrong times. Python callers see this as a
        // ValueError.
        if (model.size() != obs.size() || times.size() != obs.size())
            throw py::value_error("The series of site " + py_str(site_id) +
                                  " differ in length from its time list");
        std::vector<std::int64_t> stamps;
        std::vector<double> bias;
        // Keeps a time only when both sides have a number. Observations {10, NaN, 12} and model
        // values {13, 11, 11} give the biases {3, -1} at the first and third time.
        for (std::size_t i = 0; i < obs.size(); ++i) {
            if (std::isnan(obs[i]) || std::isnan(model[i])) continue;
            stamps.push_back(times[i]);
            bias.push_back(model[i] - obs[i]);
        }
        reference = stamps;
        if (bias.empty()) {
            if (debug_)
                log::debug("[" + py_str(site_id) + "] Skipping bias for " + key +
                           ": not enough overlap.");
            continue;
        }
        // One constant width for the whole curve, the spread of this station's biases over time.
        // The biases {3, -1} have mean 1 and deviation 2, so the band runs from 1 to 5 at the
        // first point and from -3 to 1 at the second. A single pair gives a band of zero width.
        std::vector<double> band(bias.size(), population_deviation(bias));
        draw_bias(axes, stamps, bias, band, data_key_label(options_.labels, key, name_), key, step);
        drawn = true;
    }
    // Built before the check because the log of a figure that was not written names the same path
    // as a saved one would have.
    const std::string station_base = base_ + "_" + station_file_label(display, site_id) + "_bias";
    // Nothing is saved in this case, and the false result keeps the station out of the drawn
    // count.
    if (!drawn) {
        if (debug_)
            log::debug("[" + py_str(site_id) +
                       "] No valid bias entries \u2192 excluded from plotting.");
        log_not_written(station_base);
        return false;
    }
    decorate(axes,
             options_.region + " (" + py_str(display) + "): " + name_ +
                 " Bias [model - obs] \u2014 " + options_.period,
             0.9, reference);
    save_figure(figure, station_base, save_plot_formats_, config_);
    return true;
}

std::size_t BiasFigures::each_station() const {
    // The stations' figures are drawn side by side in worker processes.
    ProgressBar progress(py::len(site_ids_), "Station figures (bias)", "station", false);
    const std::size_t station_count = py::len(site_ids_);
    // A station's outcome travels back through the return value of station_figure; anything it
    // changed in memory inside a worker process would not reach this one. The second callback only
    // moves the progress bar.
    return for_each_in_processes(
        station_count, figure_workers(config_, station_count),
        [&](std::size_t s) { return station_figure(s); }, [&](std::size_t) { progress.update(); });
}

}  // namespace

// The unnamed parameters are accepted but have no effect. The result is None on each path that
// returns; errors leave as exceptions.
py::object plot_station_timeseries_bias(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& /*plot_title*/, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug) {
    // Each return below is preceded by finish(), which a new early return has to call too.
    OperationLog operation(kOperation, debug);
    const BiasOptions options = bias_options(config, tavg);
    // Set before the first figure, because the theme changes matplotlib defaults that are read
    // when figures and axes are created.
    py::module_::import("seaborn").attr("set_theme")(py::arg("style") = "whitegrid");

    const std::string name = py_str(variable);
    const std::string base = py_str(plot_file_base);
    py::list site_ids = sorted_site_ids(data);
    const std::vector<std::string> keys = model_keys(data, site_ids, name);
    DatetimeListConverter converter;
    const std::map<std::string, RegionalBias> biases =
        regional_biases(data, site_ids, name, keys, converter);
    // Past this point there is at least one regional bias, so the regional figure has a curve and
    // a time reference.
    if (biases.empty()) {
        log::warning("No valid data for bias plotting. Skipping.");
        operation.finish();
        return py::none();
    }

    // Holds references to the locals above. They are declared earlier and so are destroyed later,
    // an order that must be kept when lines are moved.
    const BiasFigures figures(options, biases, keys, site_ids, converter, config, data, name, base,
                              save_plot_formats, variable, unit, debug);
    figures.regional_bias();
    const std::string site_count = std::to_string(py::len(data));
    if (!options.show_stations) {
        if (debug) log::debug("Total stations with bias: " + site_count + " / " + site_count);
        operation.finish();
        return py::none();
    }
    // Counts only the stations whose figure was saved, so the debug line can show fewer than the
    // number of stations in the data.
    const std::size_t drawn_stations = figures.each_station();
    if (debug)
        log::debug("Total stations with bias: " + std::to_string(drawn_stations) + " / " +
                   site_count);
    operation.finish();
    return py::none();
}

}  // namespace plixa::series_charts
