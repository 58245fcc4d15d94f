#include "station_figures.hpp"

#include <cmath>

#include "figure_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/processes.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/text.hpp"
#include "regional_tables.hpp"

namespace plixa::series_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_station_timeseries_grouped_or_subplots";

// An elevation is left out only when it is missing (None, NaN or empty text).
bool elevation_missing(const py::object& elevation) {
    if (elevation.is_none()) return true;
    if (is_text(elevation)) return py::len(elevation) == 0;
    if (PyFloat_Check(elevation.ptr())) return std::isnan(PyFloat_AS_DOUBLE(elevation.ptr()));
    py::object missing = cached_attr("pandas", "isna")(elevation);
    return PyBool_Check(missing.ptr())
               ? missing.ptr() == Py_True
               : py::isinstance(missing, cached_attr("numpy", "bool_")) && truthy(missing);
}

std::string formatted(const char* format, const py::object& value) {
    return py_str(py::str(format).attr("format")(value));
}

// What a station figure shows of one record; its series as buffers.
struct Station {
    py::object site_id, time, value, display, elevation, lon, lat;
    std::vector<std::int64_t> stamps;
    std::vector<double> values;
    std::int64_t step = 0;
};

std::vector<std::int64_t> stamps_of(const py::object& times) {
    Array<std::int64_t> ns = datetime_ns(cached_attr("pandas", "to_datetime")(times));
    return {ns.data(), ns.data() + ns.size()};
}

std::vector<double> values_of(const py::object& values) {
    Array<double> buffer = series_values(cached_attr("pandas", "Series")(values));
    return {buffer.data(), buffer.data() + buffer.size()};
}

Station station_of(const py::object& data, const py::handle& site_id) {
    py::object record = data[site_id];
    py::object get = record.attr("get");
    Station station;
    station.site_id = py::reinterpret_borrow<py::object>(site_id);
    station.time = record[py::str("time")];
    station.value = record[py::str("value")];
    station.display = display_name(get("site_name", site_id));
    station.elevation = get("elevation_m", "");
    station.lon = get("lon", "");
    station.lat = get("lat", "");
    station.stamps = stamps_of(station.time);
    station.values = values_of(station.value);
    if (station.values.size() != station.stamps.size())
        throw py::value_error("Length of values (" + std::to_string(station.values.size()) +
                              ") does not match length of index (" +
                              std::to_string(station.stamps.size()) + ")");
    station.step = typical_step(station.stamps);
    return station;
}

std::string detail_line(const Station& s) {
    std::string line = py_str(s.display) + " (" + py_str(s.site_id) + ") [lon: " + py_str(s.lon) +
                       ", lat: " + py_str(s.lat);
    if (!elevation_missing(s.elevation)) line += ", elevation: " + py_str(s.elevation) + " m";
    return line + "]";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

}  // namespace

py::object plot_station_timeseries_grouped_or_subplots(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit, bool debug) {
    OperationLog operation(kOperation, debug);
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    py::object plot_mode = settings.get("plot_mode", "grouped");
    const long long group_size =
        py::int_(settings.get("station_plot_group_size", py::int_(15))).cast<long long>();
    const bool fix_y_axis = settings.flag("fix_y_axis");
    const bool show_stations = settings.flag("show_stations");
    const bool show_min_max = settings.flag("show_min_max");
    py::object force_full_year = settings.get("force_full_year");
    const bool use_mod = settings.flag("use_mod");
    const bool use_obs = settings.flag("use_obs", true);
    const std::string mean_label = use_mod && !use_obs ? "Model (mean)" : "Observation (mean)";
    py::module_ seaborn = py::module_::import("seaborn");
    seaborn.attr("set_theme")(py::arg("style") = "whitegrid");
    py::list station_ids = sorted_site_ids(data);
    const long long station_count = static_cast<long long>(py::len(station_ids));
    if (group_size == 0) {
        PyErr_SetString(PyExc_ZeroDivisionError, "division by zero");
        throw py::error_already_set();
    }
    auto ceil_div = [](long long a, long long b) { return (a + b - 1) / b; };
    const long long group_count = ceil_div(station_count, group_size);
    py::list palette = seaborn.attr("color_palette")("colorblind", group_size);
    auto colour = [&](std::size_t i) { return palette[i % py::len(palette)]; };

    // The regional table: each station's values averaged per time stamp, the
    // stations side by side.
    std::vector<StampSeries> series;
    for (py::handle site_id : station_ids) {
        py::object record = data[site_id];
        Array<std::int64_t> times =
            datetime_ns(cached_attr("pandas", "to_datetime")(record[py::str("time")]));
        Array<double> values =
            series_values(cached_attr("pandas", "Series")(record[py::str("value")]));
        if (values.size() != times.size())
            throw py::value_error("Length of values (" + std::to_string(values.size()) +
                                  ") does not match length of index (" +
                                  std::to_string(times.size()) + ")");
        GroupedStation grouped =
            group_by_stamp(times.data(), static_cast<std::size_t>(times.size()), {values.data()});
        if (!grouped.stamps.empty())
            series.push_back({std::move(grouped.stamps), std::move(grouped.columns[0])});
    }
    if (series.empty()) {
        log::warning("No valid station series for regional time series plot.");
        return py::none();
    }
    std::vector<const StampSeries*> columns;
    ValueRange values;
    for (const StampSeries& s : series) {
        columns.push_back(&s);
        values.add(s.values);
    }
    StampTable table = join_on_stamps(columns);
    std::vector<double> means = row_means(table), minima = row_minima(table),
                        maxima = row_maxima(table);
    py::object regional_time = stamp_index(table.stamps);
    const std::int64_t regional_step = typical_step(table.stamps);

    std::string yfix;
    YLimits y_range;
    if (fix_y_axis && show_stations) {
        yfix = "_yfixed";
        y_range = padded_range(values);
        if (!y_range) y_range = std::make_pair(0.0, 1.0);
    }
    const std::string mima = show_min_max ? "_minmax" : "";
    const std::string base = py_str(plot_file_base);
    const std::string title = py_str(plot_title);
    const std::string y_label = axis_label(variable, unit);
    auto time_axis = [&](const py::object& axes, const py::object& times) {
        format_time_axis(axes, times, force_full_year, config);
    };

    auto band = [&](const py::object& axes) {
        fill_band(axes, table.stamps, minima, maxima, regional_step,
                  py::dict("color"_a = "gray", "alpha"_a = 0.2, "label"_a = "Station range"));
    };
    auto mean_line = [&](const py::object& axes) {
        py::dict style = own_global("get_line_style")("obs");
        plot_series(axes, table.stamps, means, regional_step, style,
                    py::dict("label"_a = mean_label, "zorder"_a = 3));
    };
    auto y_limits = [&](const py::object& axes) {
        if (fix_y_axis && y_range) axes.attr("set_ylim")(y_range->first, y_range->second);
    };
    auto station_line = [&](const py::object& axes, const Station& s, std::size_t position) {
        plot_series(axes, s.stamps, s.values, s.step, py::dict(),
                    py::dict("label"_a = s.display, "color"_a = colour(position), "alpha"_a = 0.7,
                             "linewidth"_a = 0.8, "marker"_a = "o", "markersize"_a = 3));
    };

    // Without a single value nothing can be drawn, here or per station.
    if (!any_value(means)) {
        log_not_written(base + "_regional_mean" + mima + yfix);
        operation.finish();
        return py::none();
    }

    {
        FigureGuard guard;
        auto [figure, axes] = new_figure(12, 6);
        guard.reset(figure);
        if (show_min_max) band(axes);
        mean_line(axes);
        axes.attr("set_xlabel")("Time", py::arg("fontsize") = 10);
        axes.attr("set_ylabel")(y_label, py::arg("fontsize") = 10);
        axes.attr("set_title")(title, py::arg("fontsize") = 12, py::arg("pad") = 10);
        time_axis(axes, regional_time);
        y_limits(axes);
        decorate_grid(axes);
        axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 9,
                            py::arg("frameon") = false, py::arg("ncol") = 2);
        save_figure(figure, base + "_regional_mean" + mima + yfix, save_plot_formats, config);
    }
    if (!show_stations) {
        operation.finish();
        return py::none();
    }

    if (station_count > group_size) {
        log::info("Too many stations (" + std::to_string(station_count) + "), using '" +
                  py_str(plot_mode) + "' mode instead of single-plot.");
    } else {
        FigureGuard guard;
        bool drawn = guarded(
            [&] {
                auto [figure, axes] = new_figure(12, 6);
                guard.reset(figure);
                if (show_min_max) band(axes);
                if (fix_y_axis) mean_line(axes);
                std::vector<std::string> details;
                for (std::size_t i = 0; i < py::len(station_ids); ++i) {
                    Station s = station_of(data, station_ids[i]);
                    if (group_size <= 5) details.push_back(detail_line(s));
                    station_line(axes, s, i);
                }
                // With few stations the figure carries the plot title and the
                // axes the stations' details, as the grouped figures do.
                if (group_size <= 5) {
                    figure.attr("suptitle")(title, py::arg("fontsize") = 14);
                    axes.attr("set_title")(joined(details), py::arg("fontsize") = 10);
                } else {
                    axes.attr("set_title")(title, py::arg("fontsize") = 12, py::arg("pad") = 10);
                }
                axes.attr("set_xlabel")("Time");
                axes.attr("set_ylabel")(y_label);
                time_axis(axes, regional_time);
                y_limits(axes);
                axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 9,
                                    py::arg("frameon") = false, py::arg("ncol") = 2);
                save_figure(figure, base + "_all" + mima + yfix, save_plot_formats, config);
                return true;
            },
            [&](const Failure& failure) {
                log::warning("Single-panel time series plot failed: " + failure.message() +
                             ". Falling back to '" + py_str(plot_mode) + "' mode.");
                return false;
            });
        guard.close();
        if (drawn) return py::none();
    }

    if (text_equals(plot_mode, "grouped")) {
        // The groups' figures are drawn side by side in worker processes.
        const auto groups = static_cast<std::size_t>(group_count);
        for_each_in_processes(groups, figure_workers(config, groups), [&](std::size_t g) {
            const long long k = static_cast<long long>(g) + 1;
            FigureGuard guard;
            auto [figure, axes] = new_figure(12, 6);
            guard.reset(figure);
            std::vector<std::string> details;
            const long long first = (k - 1) * group_size;
            const long long last = std::min(k * group_size, station_count);
            for (long long i = first; i < last; ++i) {
                Station s = station_of(data, station_ids[static_cast<std::size_t>(i)]);
                if (group_size <= 5) details.push_back(detail_line(s));
                station_line(axes, s, static_cast<std::size_t>(i - first));
            }
            if (group_size <= 5) {
                figure.attr("suptitle")(title, py::arg("fontsize") = 14);
                axes.attr("set_title")(joined(details), py::arg("fontsize") = 10);
            } else {
                axes.attr("set_title")(title + " (Group " + std::to_string(k) + ")",
                                       py::arg("fontsize") = 14);
            }
            if (show_min_max) band(axes);
            if (fix_y_axis) mean_line(axes);
            axes.attr("set_xlabel")("Time", py::arg("fontsize") = 10);
            axes.attr("set_ylabel")(y_label, py::arg("fontsize") = 10);
            time_axis(axes, regional_time);
            y_limits(axes);
            decorate_grid(axes);
            axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 8,
                                py::arg("frameon") = false, py::arg("ncol") = 2);
            save_figure(figure,
                        base + "_group_" + std::to_string(k) + "of" + std::to_string(group_count) +
                            "gs" + std::to_string(group_size) + mima + yfix,
                        save_plot_formats, config);
            return true;
        });
    } else if (text_equals(plot_mode, "subplots")) {
        const long long rows = ceil_div(station_count, 2);
        py::tuple made = pyplot().attr("subplots")(
            rows, 2, py::arg("figsize") = py::make_tuple(14, static_cast<double>(rows) * 2.5),
            py::arg("constrained_layout") = true);
        FigureGuard guard(made[0]);
        py::object figure = made[0];
        py::list cells = cached_attr("numpy", "ravel")(made[1]).attr("tolist")();
        for (std::size_t i = 0; i < py::len(station_ids); ++i) {
            py::object axes = cells[i];
            Station s = station_of(data, station_ids[i]);
            station_line(axes, s, i);
            if (show_min_max) band(axes);
            if (fix_y_axis) mean_line(axes);
            if (group_size <= 5)
                axes.attr("set_title")(detail_line(s), py::arg("fontsize") = 10);
            else
                axes.attr("set_title")(s.display, py::arg("fontsize") = 12);
            axes.attr("set_xlabel")("Time");
            axes.attr("set_ylabel")(y_label);
            time_axis(axes, regional_time);
            y_limits(axes);
            decorate_grid(axes);
            axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 7,
                                py::arg("frameon") = false);
        }
        save_figure(figure, base + "_subplots" + mima + yfix, save_plot_formats, config);
    } else {
        std::string message = "Unsupported plot_mode: " + py_str(plot_mode);
        log::error(message);
        throw py::value_error(message);
    }

    if (show_stations && station_count >= 2) {
        log::info("Generating individual time series plots for " + std::to_string(station_count) +
                  " stations");
        // Drawn side by side in worker processes.
        ProgressBar progress(py::len(station_ids), "Station figures", "station", false);
        const std::size_t count = py::len(station_ids);
        for_each_in_processes(
            count, figure_workers(config, count),
            [&](std::size_t i) {
                FigureGuard guard;
                return guarded(
                    [&] {
                        Station s = station_of(data, station_ids[i]);
                        const std::string label = station_file_label(s.display, s.site_id);
                        if (!any_value(s.values)) {
                            log_not_written(base + "_" + label);
                            return false;
                        }
                        auto [figure, axes] = new_figure(12, 6);
                        guard.reset(figure);
                        plot_series(
                            axes, s.stamps, s.values, s.step, py::dict(),
                            py::dict("color"_a = colour(i), "alpha"_a = 0.8, "linewidth"_a = 1.2,
                                     "marker"_a = "o", "markersize"_a = 4, "label"_a = s.display));
                        figure.attr("suptitle")(
                            title + "\n" + py_str(s.display) + " (" + py_str(s.site_id) + ")",
                            py::arg("fontsize") = 14);
                        std::string where = "Lon: " + formatted("{:.2f}", s.lon) +
                                            ", Lat: " + formatted("{:.2f}", s.lat);
                        if (!elevation_missing(s.elevation))
                            where += ", Elevation: " + formatted("{:.0f}", s.elevation) + " m";
                        axes.attr("set_title")(where, py::arg("fontsize") = 10);
                        axes.attr("set_xlabel")("Time");
                        axes.attr("set_ylabel")(y_label);
                        time_axis(axes, s.time);
                        axes.attr("legend")(py::arg("loc") = "best");
                        axes.attr("grid")(true, py::arg("alpha") = 0.3);
                        save_figure(figure, base + "_" + label, save_plot_formats, config, false,
                                    debug ? "Saved individual station plot: " : "");
                        return true;
                    },
                    [&](const Failure& failure) {
                        log::warning("Failed to generate individual plot for station " +
                                     py_str(station_ids[i]) + ": " + failure.message());
                        return false;
                    });
            },
            [&](std::size_t) { progress.update(); });
    }
    operation.finish();
    return py::none();
}

}  // namespace plixa::series_charts
