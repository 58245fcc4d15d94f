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
#include "regional_tables.hpp"

namespace plixa::series_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_station_timeseries_bias";

std::string shape_text(std::size_t n) { return "(" + std::to_string(n) + ",)"; }

// The extremes of the values without NaN (NaN when there is none).
std::pair<double, double> extremes(const std::vector<double>& values) {
    ValueRange range;
    range.add(values);
    if (range.empty()) return {std::nan(""), std::nan("")};
    return {range.low, range.high};
}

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
    if (!any_value(band)) return;
    py::object color = style.contains("color") ? py::object(style["color"]) : py::str("gray");
    fill_band(
        axes, stamps, shifted(bias, band, -1.0), shifted(bias, band, 1.0), step,
        py::dict("color"_a = color, "alpha"_a = 0.2, "label"_a = py_str(label) + " \u00b1\u03c3"));
}

}  // namespace

py::object plot_station_timeseries_bias(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& /*plot_title*/, const py::object& variable, const py::object& unit,
    const py::object& tavg, bool debug) {
    OperationLog operation(kOperation, debug);
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    const std::string region =
        py_str(own_global("get_readable_region_name")(settings.get("plot_region", "Region")));
    const std::string period = py_str(settings.get("start_date")) + " to " +
                               py_str(settings.get("end_date")) + " (" + py_str(tavg) + ")";
    const bool show_stations = settings.flag("show_stations");
    const bool fix_y_axis = settings.flag("fix_y_axis");
    const bool debug_extended = settings.flag("debug_extended");
    py::object force_full_year = settings.get("force_full_year");
    py::dict labels = experiment_label_map(config, kSeriesFigureLabels);
    py::module_::import("seaborn").attr("set_theme")(py::arg("style") = "whitegrid");

    const std::string name = py_str(variable);
    const std::string obs_key = name + "_obs";
    const std::string base = py_str(plot_file_base);
    py::list site_ids = sorted_site_ids(data);
    const std::vector<std::string> keys = model_keys(data, site_ids, name);
    DatetimeListConverter converter;
    std::map<std::string, RegionalBias> biases =
        regional_biases(data, site_ids, name, keys, converter);
    if (biases.empty()) {
        log::warning("No valid data for bias plotting. Skipping.");
        operation.finish();
        return py::none();
    }

    YLimits y_limits;
    if (fix_y_axis && show_stations) {
        ValueRange range;
        for (const auto& [key, bias] : biases) {
            range.add(bias.bias);
            range.add(shifted(bias.bias, bias.band, -1.0));
            range.add(shifted(bias.bias, bias.band, 1.0));
        }
        y_limits = padded_range(range);
    }
    const std::string y_label = axis_label(variable, unit, " Bias");
    auto decorate = [&](const py::object& axes, const std::string& title, double zero_alpha,
                        const std::optional<std::vector<std::int64_t>>& time_reference) {
        axes.attr("set_title")(title, py::arg("fontsize") = 14, py::arg("pad") = 6,
                               py::arg("alpha") = 0.8);
        axes.attr("axhline")(0, py::arg("color") = "black", py::arg("linewidth") = 1.0,
                             py::arg("linestyle") = "--", py::arg("alpha") = zero_alpha);
        axes.attr("set_xlabel")("Time", py::arg("fontsize") = 14);
        axes.attr("set_ylabel")(y_label, py::arg("fontsize") = 14);
        if (time_reference)
            format_time_axis(axes, stamp_index(*time_reference), force_full_year, config);
        else
            log::warning("No valid time series for regional bias plot \u2014 axis format skipped.");
        if (fix_y_axis && y_limits) axes.attr("set_ylim")(y_limits->first, y_limits->second);
        axes.attr("minorticks_on")();
        axes.attr("grid")(true, py::arg("which") = "major", py::arg("linestyle") = "-",
                          py::arg("linewidth") = 0.3);
        axes.attr("grid")(true, py::arg("which") = "minor", py::arg("linestyle") = ":",
                          py::arg("linewidth") = 0.2);
        axes.attr("set_axisbelow")(true);
        axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 12,
                            py::arg("frameon") = false, py::arg("ncol") = 2);
        large_ticks(axes);
    };

    {
        FigureGuard guard;
        auto [figure, axes] = new_figure(10, 6);
        guard.reset(figure);
        std::optional<std::vector<std::int64_t>> reference;
        for (const auto& [key, bias] : biases) {
            py::object label = data_key_label(labels, key, name);
            std::vector<double> band = fill_gaps(bias.band);
            if (!any_value(band))
                log::warning("\u00b1\u03c3 band for " + py_str(label) +
                             " is all NaN \u2014 skipping shading.");
            if (debug) {
                std::size_t missing = 0;
                for (double v : band) missing += std::isnan(v);
                auto [low, high] = extremes(band);
                print_stdout("[" + key + "] Bias mean shape: " + shape_text(bias.bias.size()));
                print_stdout("[" + key + "] RMSE shape: " + shape_text(bias.band.size()));
                print_stdout("[" + key + "] RMSE band NaNs: " + std::to_string(missing) + " / " +
                             std::to_string(band.size()));
                print_stdout("[" + key + "] RMSE band min/max: " + float_repr(low) + " / " +
                             float_repr(high));
            }
            if (debug_extended) {
                // Beside the figures, one file per model key.
                const std::string path =
                    base + "_debug_bias_mean_" + sanitize_filename(key) + ".csv";
                py::object series = cached_attr("pandas", "Series")(value_array(bias.bias));
                write_replacing(path, [&](const std::string& temporary) {
                    series.attr("to_csv")(temporary, py::arg("index") = false);
                });
            }
            reference = bias.stamps;
            draw_bias(axes, bias.stamps, bias.bias, band, label, key, typical_step(bias.stamps));
        }
        decorate(axes, region + ": " + name + " Bias [model - obs] \u2014 " + period, 0.7,
                 reference);
        save_figure(figure, base + "_regional_bias", save_plot_formats, config);
    }

    const std::string site_count = std::to_string(py::len(data));
    if (!show_stations) {
        if (debug) log::debug("Total stations with bias: " + site_count + " / " + site_count);
        operation.finish();
        return py::none();
    }

    // The stations' figures are drawn side by side in worker processes.
    ProgressBar progress(py::len(site_ids), "Station figures (bias)", "station", false);
    const std::size_t station_count = py::len(site_ids);
    auto station_figure = [&](std::size_t s) {
        py::object site_id = site_ids[s];
        py::object record = data[site_id];
        if (!has_key(record, obs_key) || py::len(record[py::str(obs_key)]) == 0) return false;
        py::object site_name =
            has_key(record, "site_name") ? py::object(record[py::str("site_name")]) : site_id;
        py::object display = display_name(site_name);
        std::vector<std::int64_t> times = record_times(record, converter);
        const std::int64_t step = typical_step(times);
        std::vector<double> obs = record_values(record, obs_key);
        FigureGuard guard;
        auto [figure, axes] = new_figure(10, 6);
        guard.reset(figure);
        bool drawn = false;
        std::optional<std::vector<std::int64_t>> reference;
        for (const std::string& key : keys) {
            if (!has_key(record, key) || py::len(record[py::str(key)]) == 0) continue;
            std::vector<double> model = record_values(record, key);
            if (model.size() != obs.size() || times.size() != obs.size())
                throw py::value_error("The series of site " + py_str(site_id) +
                                      " differ in length from its time list");
            std::vector<std::int64_t> stamps;
            std::vector<double> bias;
            for (std::size_t i = 0; i < obs.size(); ++i) {
                if (std::isnan(obs[i]) || std::isnan(model[i])) continue;
                stamps.push_back(times[i]);
                bias.push_back(model[i] - obs[i]);
            }
            reference = stamps;
            if (bias.empty()) {
                if (debug)
                    log::debug("[" + py_str(site_id) + "] Skipping bias for " + key +
                               ": not enough overlap.");
                continue;
            }
            std::vector<double> band(bias.size(), population_deviation(bias));
            draw_bias(axes, stamps, bias, band, data_key_label(labels, key, name), key, step);
            drawn = true;
        }
        const std::string station_base =
            base + "_" + station_file_label(display, site_id) + "_bias";
        if (!drawn) {
            if (debug)
                log::debug("[" + py_str(site_id) +
                           "] No valid bias entries \u2192 excluded from plotting.");
            log_not_written(station_base);
            return false;
        }
        decorate(
            axes,
            region + " (" + py_str(display) + "): " + name + " Bias [model - obs] \u2014 " + period,
            0.9, reference);
        save_figure(figure, station_base, save_plot_formats, config);
        return true;
    };
    const std::size_t drawn_stations =
        for_each_in_processes(station_count, figure_workers(config, station_count), station_figure,
                              [&](std::size_t) { progress.update(); });
    if (debug)
        log::debug("Total stations with bias: " + std::to_string(drawn_stations) + " / " +
                   site_count);
    operation.finish();
    return py::none();
}

}  // namespace plixa::series_charts
