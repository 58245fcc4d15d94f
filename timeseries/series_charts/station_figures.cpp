/*
 * Draws the time series figures of a set of stations with matplotlib and saves them under one
 * common file base. The exported function at the end reads the options, averages the station
 * values per time stamp into one regional table, and hands both to an object that draws from them.
 * That object saves the regional mean first; with show_stations on it then tries one panel for all
 * stations, and turns to groups or a grid, followed by single station figures, when there are too
 * many stations or the panel fails. The shared figures take their time axis, band, mean line and
 * file name suffixes from the same object, so these agree between them.
 */
#include "station_figures.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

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
    // Text counts as present as soon as it has one character, so "0" or a single blank is still
    // shown.
    if (is_text(elevation)) return py::len(elevation) == 0;
    // Python floats, and numpy's float64 which derives from them, are decided here without a call
    // into pandas.
    if (PyFloat_Check(elevation.ptr())) return std::isnan(PyFloat_AS_DOUBLE(elevation.ptr()));
    // This covers the remaining types. For an array pandas answers with an array, which is neither
    // kind of bool tested below, so it counts as present.
    py::object missing = cached_attr("pandas", "isna")(elevation);
    return PyBool_Check(missing.ptr())
               ? missing.ptr() == Py_True
               : py::isinstance(missing, cached_attr("numpy", "bool_")) && truthy(missing);
}

// Python's own str.format does the work, so the value's type decides what is accepted: "{:.2f}"
// makes 7.126 into 7.13 and "{:.0f}" makes 431.7 into 432, while text in place of a number raises
// an error.
std::string formatted(const char* format, const py::object& value) {
    return py_str(py::str(format).attr("format")(value));
}

// What a station figure shows of one record; its series as buffers.
struct Station {
    // The columns stay as Python objects beside their buffers because the axis formatting takes
    // the times as an object, while the line drawing takes the buffers.
    py::object site_id, time, value, display, elevation, lon, lat;
    // Entry i here belongs to entry i of values; station_of compares the two lengths when it fills
    // them.
    std::vector<std::int64_t> stamps;
    std::vector<double> values;
    std::int64_t step = 0;
};

// Lets pandas parse whatever form the times have, then copies the nanosecond stamps into a vector,
// so the result does not depend on the local array that is gone after the return.
std::vector<std::int64_t> stamps_of(const py::object& times) {
    Array<std::int64_t> ns = datetime_ns(cached_attr("pandas", "to_datetime")(times));
    return {ns.data(), ns.data() + ns.size()};
}

// Wrapping the input in a Series lets a plain list and an array take the same path; the numbers
// are copied out as in stamps_of.
std::vector<double> values_of(const py::object& values) {
    Array<double> buffer = series_values(cached_attr("pandas", "Series")(values));
    return {buffer.data(), buffer.data() + buffer.size()};
}

// Reads one record for drawing. Time and value are looked up with [] and must exist, while the
// descriptive entries go through get and have defaults. Callers run it inside their drawing loops,
// so a bad record shows up there and not when the object is built.
Station station_of(const py::object& data, const py::handle& site_id) {
    py::object record = data[site_id];
    py::object get = record.attr("get");
    Station station;
    station.site_id = py::reinterpret_borrow<py::object>(site_id);
    station.time = record[py::str("time")];
    station.value = record[py::str("value")];
    // A record without a site_name is shown under its id.
    station.display = display_name(get("site_name", site_id));
    // The empty default is what elevation_missing reads as no elevation, so the text about it is
    // dropped from titles.
    station.elevation = get("elevation_m", "");
    station.lon = get("lon", "");
    station.lat = get("lat", "");
    station.stamps = stamps_of(station.time);
    station.values = values_of(station.value);
    // The lengths are compared before stamps and values are used as pairs.
    require_length(station.values.size(), station.stamps.size());
    station.step = typical_step(station.stamps);
    return station;
}

// Builds one title line with the values unrounded, for example "Hilltop (12) [lon: 8.25, lat:
// 47.1, elevation: 385 m]"; with the elevation missing the bracket closes after the latitude.
std::string detail_line(const Station& s) {
    std::string line = py_str(s.display) + " (" + py_str(s.site_id) + ") [lon: " + py_str(s.lon) +
                       ", lat: " + py_str(s.lat);
    if (!elevation_missing(s.elevation)) line += ", elevation: " + py_str(s.elevation) + " m";
    return line + "]";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // The line break goes in front of every line but the first, so the text has none at its end
    // and an empty list gives empty text.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// What the figures of a call take from the configuration.
struct StationFigureOptions {
    py::object plot_mode;
    long long group_size = 15;
    bool fix_y_axis = false;
    bool show_stations = false;
    bool show_min_max = false;
    py::object force_full_year;
    std::string mean_label;
};

StationFigureOptions station_figure_options(const py::object& config) {
    // A configuration of None reads as an empty one, which leaves the defaults below in force.
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    StationFigureOptions options;
    options.plot_mode = settings.get("plot_mode", "grouped");
    // The value passes through Python's int, so 10, 10.0 and "10" all give 10 and 7.9 gives 7.
    // Zero gets through here and is turned down by the exported function.
    options.group_size =
        py::int_(settings.get("station_plot_group_size", py::int_(15))).cast<long long>();
    options.fix_y_axis = settings.flag("fix_y_axis");
    options.show_stations = settings.flag("show_stations");
    options.show_min_max = settings.flag("show_min_max");
    options.force_full_year = settings.get("force_full_year");
    const bool use_mod = settings.flag("use_mod");
    const bool use_obs = settings.flag("use_obs", true);
    // The model label needs use_mod on and use_obs explicitly off, since use_obs is on when not
    // set; other combinations name the observations.
    options.mean_label = use_mod && !use_obs ? "Model (mean)" : "Observation (mean)";
    return options;
}

// Rounds a division up for a count of zero or more and a positive divisor: 31 stations in groups
// of 15 give (31 + 14) / 15 = 3, and 30 give 44 / 15 = 2.
long long ceil_div(long long a, long long b) { return (a + b - 1) / b; }

// The regional table: each station's values averaged per time stamp, the
// stations side by side; per stamp their mean, minimum and maximum.
// `values` gathers every station value (for the common y range).
struct RegionalSeries {
    // The stamps of this table are the common x values: means, minima and maxima are computed from
    // its rows and drawn against them.
    StampTable table;
    std::vector<double> means, minima, maxima;
    ValueRange values;
    // The same stamps as a Python index, for the axis formatting.
    py::object time;
    std::int64_t step = 0;
};

// Nothing when no station has a time stamp.
std::optional<RegionalSeries> regional_series(const py::object& data, const py::list& station_ids) {
    std::vector<StampSeries> series;
    for (py::handle site_id : station_ids) {
        py::object record = data[site_id];
        const std::vector<std::int64_t> times = stamps_of(record[py::str("time")]);
        const std::vector<double> values = values_of(record[py::str("value")]);
        require_length(values.size(), times.size());
        // The grouping gets bare pointers into the two vectors above, which live until the end of
        // this pass of the loop.
        GroupedStation grouped = group_by_stamp(times.data(), times.size(), {values.data()});
        // A station without stamps adds no column, so the table can have fewer columns than there
        // are station ids.
        if (!grouped.stamps.empty())
            series.push_back({std::move(grouped.stamps), std::move(grouped.columns[0])});
    }
    if (series.empty()) return std::nullopt;
    RegionalSeries regional;
    // These pointers lead into series, so they are taken after its last push_back; a later one
    // could move the elements and leave them dangling.
    std::vector<const StampSeries*> columns;
    for (const StampSeries& s : series) {
        columns.push_back(&s);
        // The range sees the values that came out of the grouping, not the raw ones of the record.
        regional.values.add(s.values);
    }
    regional.table = join_on_stamps(columns);
    regional.means = row_means(regional.table);
    regional.minima = row_minima(regional.table);
    regional.maxima = row_maxima(regional.table);
    regional.time = stamp_index(regional.table.stamps);
    regional.step = typical_step(regional.table.stamps);
    return regional;
}

// The figures of one call: the regional mean, the stations on one panel,
// in groups or on a grid of panels, and one figure per station.
class StationFigures {
public:
    // Several arguments are kept as references, so the caller's objects must outlive this one.
    // Members are initialised in the order they are declared, which is why station_count_ stands
    // before group_count_ that is computed from it. The group size must not be zero here, because
    // it is the divisor.
    StationFigures(const StationFigureOptions& options, const RegionalSeries& regional,
                   const py::object& config, const py::object& data, const py::list& station_ids,
                   const py::list& palette, const py::object& plot_file_base,
                   const py::object& save_plot_formats, const py::object& plot_title,
                   const py::object& variable, const py::object& unit, bool debug)
        : options_(options),
          regional_(regional),
          config_(config),
          data_(data),
          station_ids_(station_ids),
          palette_(palette),
          save_plot_formats_(save_plot_formats),
          debug_(debug),
          station_count_(static_cast<long long>(py::len(station_ids))),
          group_count_(ceil_div(station_count_, options.group_size)),
          mima_(options.show_min_max ? "_minmax" : ""),
          base_(py_str(plot_file_base)),
          title_(py_str(plot_title)),
          y_label_(axis_label(variable, unit)) {
        // Both options are needed for fixed limits. With show_stations off the regional mean is
        // the sole figure, and it keeps its automatic y range and a name without the suffix.
        if (options.fix_y_axis && options.show_stations) {
            yfix_ = "_yfixed";
            y_range_ = padded_range(regional.values);
            // Without a range from the values the limits become 0 to 1, so a figure named _yfixed
            // does have limits to apply.
            if (!y_range_) y_range_ = std::make_pair(0.0, 1.0);
        }
    }

    long long station_count() const { return station_count_; }
    // Without a single value nothing can be drawn, here or per station.
    bool drawable() const;
    void log_regional_not_written() const;
    void regional_mean() const;
    bool single_panel() const;  // true when drawn
    void groups() const;
    void subplots() const;
    void each_station() const;

private:
    // Wraps round at the end of the palette: with 15 colours, position 16 gets colour 1.
    py::object colour(std::size_t i) const { return palette_[i % py::len(palette_)]; }
    // The times passed in decide what the axis covers. The shared figures pass the regional times
    // and so cover the same period, whereas a single station's figure passes its own.
    void time_axis(const py::object& axes, const py::object& times) const {
        format_time_axis(axes, times, options_.force_full_year, config_);
    }
    void band(const py::object& axes) const;
    void mean_line(const py::object& axes) const;
    void y_limits(const py::object& axes) const;
    void station_line(const py::object& axes, const Station& s, std::size_t position) const;
    // Puts the suffixes in a fixed order after the figure's own part, for example base +
    // "_group_1of3gs15" + "_minmax" + "_yfixed".
    void save(const py::object& figure, const std::string& name) const {
        save_figure(figure, base_ + name + mima_ + yfix_, save_plot_formats_, config_);
    }

    const StationFigureOptions& options_;
    const RegionalSeries& regional_;
    const py::object& config_;
    const py::object& data_;
    const py::list& station_ids_;
    const py::list& palette_;
    const py::object& save_plot_formats_;
    const bool debug_;
    const long long station_count_;
    const long long group_count_;
    const std::string mima_;
    const std::string base_;
    const std::string title_;
    const std::string y_label_;
    // Stays empty unless the constructor fixes the y axis; it is set in the constructor's body and
    // therefore not const.
    std::string yfix_;
    // Empty unless both fix_y_axis and show_stations are on, so it has to be tested before use.
    YLimits y_range_;
};

void StationFigures::band(const py::object& axes) const {
    fill_band(axes, regional_.table.stamps, regional_.minima, regional_.maxima, regional_.step,
              py::dict("color"_a = "gray", "alpha"_a = 0.2, "label"_a = "Station range"));
}

void StationFigures::mean_line(const py::object& axes) const {
    // The "obs" style is used whatever the label says, also when the mean is that of a model.
    py::dict style = own_global("get_line_style")("obs");
    // Lines have zorder 2 by default in matplotlib, so 3 keeps the mean above the station lines
    // even where it is drawn before them.
    plot_series(axes, regional_.table.stamps, regional_.means, regional_.step, style,
                py::dict("label"_a = options_.mean_label, "zorder"_a = 3));
}

void StationFigures::y_limits(const py::object& axes) const {
    // The option alone does not suffice: with show_stations off it can be set while there is no
    // range.
    if (options_.fix_y_axis && y_range_) axes.attr("set_ylim")(y_range_->first, y_range_->second);
}

// The position does nothing but choose the colour. Callers count it from the start of the figure
// or of the group.
void StationFigures::station_line(const py::object& axes, const Station& s,
                                  std::size_t position) const {
    plot_series(axes, s.stamps, s.values, s.step, py::dict(),
                py::dict("label"_a = s.display, "color"_a = colour(position), "alpha"_a = 0.7,
                         "linewidth"_a = 0.8, "marker"_a = "o", "markersize"_a = 3));
}

bool StationFigures::drawable() const { return any_value(regional_.means); }

void StationFigures::log_regional_not_written() const {
    // Spelled as save would build it, so the log names the output that is absent.
    log_not_written(base_ + "_regional_mean" + mima_ + yfix_);
}

void StationFigures::regional_mean() const {
    FigureGuard guard;
    auto [figure, axes] = new_figure(12, 6);
    // pyplot keeps a figure registered until it is closed, so the guard takes it before the first
    // drawing call that could throw.
    guard.reset(figure);
    if (options_.show_min_max) band(axes);
    mean_line(axes);
    axes.attr("set_xlabel")("Time", py::arg("fontsize") = 10);
    axes.attr("set_ylabel")(y_label_, py::arg("fontsize") = 10);
    axes.attr("set_title")(title_, py::arg("fontsize") = 12, py::arg("pad") = 10);
    time_axis(axes, regional_.time);
    y_limits(axes);
    decorate_grid(axes);
    axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 9,
                        py::arg("frameon") = false, py::arg("ncol") = 2);
    save(figure, "_regional_mean");
}

// Draws all stations on one panel. A failure is logged and returned as false instead of being
// passed on, which lets the caller go on with the configured plot mode.
bool StationFigures::single_panel() const {
    const long long group_size = options_.group_size;
    // Declared outside the guarded call so that the figure can still be closed after that call has
    // failed halfway.
    FigureGuard guard;
    bool drawn = guarded(
        [&] {
            auto [figure, axes] = new_figure(12, 6);
            guard.reset(figure);
            if (options_.show_min_max) band(axes);
            if (options_.fix_y_axis) mean_line(axes);
            std::vector<std::string> details;
            for (std::size_t i = 0; i < py::len(station_ids_); ++i) {
                Station s = station_of(data_, station_ids_[i]);
                // The test is on the configured group size, not on the number of stations: three
                // stations with a group size of 15 get the plain title and no details.
                if (group_size <= 5) details.push_back(detail_line(s));
                station_line(axes, s, i);
            }
            // With few stations the figure carries the plot title and the
            // axes the stations' details, as the grouped figures do.
            if (group_size <= 5) {
                figure.attr("suptitle")(title_, py::arg("fontsize") = 14);
                axes.attr("set_title")(joined(details), py::arg("fontsize") = 10);
            } else {
                axes.attr("set_title")(title_, py::arg("fontsize") = 12, py::arg("pad") = 10);
            }
            axes.attr("set_xlabel")("Time");
            axes.attr("set_ylabel")(y_label_);
            time_axis(axes, regional_.time);
            y_limits(axes);
            axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 9,
                                py::arg("frameon") = false, py::arg("ncol") = 2);
            save(figure, "_all");
            return true;
        },
        [&](const Failure& failure) {
            log::warning("Single-panel time series plot failed: " + failure.message() +
                         ". Falling back to '" + py_str(options_.plot_mode) + "' mode.");
            return false;
        });
    // Reached on success and on a handled failure alike, so a half-drawn panel is closed before
    // the caller starts on its replacement.
    guard.close();
    return drawn;
}

// Saves one figure per run of group_size stations in sorted order. The body can run in another
// process, so it opens, fills and saves its figure by itself; its result is the saved file, and
// changes to shared state would not come back.
void StationFigures::groups() const {
    const long long group_size = options_.group_size;
    // The groups' figures are drawn side by side in worker processes.
    const auto groups = static_cast<std::size_t>(group_count_);
    for_each_in_processes(groups, figure_workers(config_, groups), [&](std::size_t g) {
        // Counted from one for the title and the file name.
        const long long k = static_cast<long long>(g) + 1;
        FigureGuard guard;
        auto [figure, axes] = new_figure(12, 6);
        guard.reset(figure);
        std::vector<std::string> details;
        const long long first = (k - 1) * group_size;
        // Cuts the last group short: with 32 stations in groups of 15, group 3 runs from 30 up to
        // but not including 32, and its file part is "_group_3of3gs15".
        const long long last = std::min(k * group_size, station_count_);
        for (long long i = first; i < last; ++i) {
            Station s = station_of(data_, station_ids_[static_cast<std::size_t>(i)]);
            if (group_size <= 5) details.push_back(detail_line(s));
            // Counting from the group's first station starts each group again at the first colour.
            station_line(axes, s, static_cast<std::size_t>(i - first));
        }
        if (group_size <= 5) {
            figure.attr("suptitle")(title_, py::arg("fontsize") = 14);
            axes.attr("set_title")(joined(details), py::arg("fontsize") = 10);
        } else {
            axes.attr("set_title")(title_ + " (Group " + std::to_string(k) + ")",
                                   py::arg("fontsize") = 14);
        }
        if (options_.show_min_max) band(axes);
        if (options_.fix_y_axis) mean_line(axes);
        axes.attr("set_xlabel")("Time", py::arg("fontsize") = 10);
        axes.attr("set_ylabel")(y_label_, py::arg("fontsize") = 10);
        time_axis(axes, regional_.time);
        y_limits(axes);
        decorate_grid(axes);
        axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 8,
                            py::arg("frameon") = false, py::arg("ncol") = 2);
        save(figure, "_group_" + std::to_string(k) + "of" + std::to_string(group_count_) + "gs" +
                         std::to_string(group_size));
        return true;
    });
}

void StationFigures::subplots() const {
    // Two panels to a row: seven stations give four rows, a figure of 14 by 10 inches, and one
    // panel left over.
    const long long rows = ceil_div(station_count_, 2);
    py::tuple made = pyplot().attr("subplots")(
        rows, 2, py::arg("figsize") = py::make_tuple(14, static_cast<double>(rows) * 2.5),
        py::arg("constrained_layout") = true);
    FigureGuard guard(made[0]);
    py::object figure = made[0];
    // pyplot returns a flat array for a single row and a two-dimensional one for more; ravel makes
    // both a flat list, filled row by row from the left.
    py::list cells = cached_attr("numpy", "ravel")(made[1]).attr("tolist")();
    for (std::size_t i = 0; i < py::len(station_ids_); ++i) {
        py::object axes = cells[i];
        Station s = station_of(data_, station_ids_[i]);
        // The position runs on over the whole grid, so colours repeat once it passes the palette's
        // length.
        station_line(axes, s, i);
        if (options_.show_min_max) band(axes);
        if (options_.fix_y_axis) mean_line(axes);
        if (options_.group_size <= 5)
            axes.attr("set_title")(detail_line(s), py::arg("fontsize") = 10);
        else
            axes.attr("set_title")(s.display, py::arg("fontsize") = 12);
        axes.attr("set_xlabel")("Time");
        axes.attr("set_ylabel")(y_label_);
        time_axis(axes, regional_.time);
        y_limits(axes);
        decorate_grid(axes);
        axes.attr("legend")(py::arg("loc") = "upper right", py::arg("fontsize") = 7,
                            py::arg("frameon") = false);
    }
    save(figure, "_subplots");
}

// Gives each station with values a figure of its own. These differ from the shared ones: they
// cover the station's own period, have no band, mean line or fixed limits, and are saved without
// the suffixes for those.
void StationFigures::each_station() const {
    log::info("Generating individual time series plots for " + std::to_string(station_count_) +
              " stations");
    // Drawn side by side in worker processes.
    ProgressBar progress(py::len(station_ids_), "Station figures", "station", false);
    const std::size_t count = py::len(station_ids_);
    for_each_in_processes(
        count, figure_workers(config_, count),
        [&](std::size_t i) {
            FigureGuard guard;
            // The failure handling sits inside the work on one station, so an error there costs
            // that figure and the rest go on.
            return guarded(
                [&] {
                    Station s = station_of(data_, station_ids_[i]);
                    const std::string label = station_file_label(s.display, s.site_id);
                    // Tested before a figure is opened; a station with nothing but missing values
                    // is logged and skipped.
                    if (!any_value(s.values)) {
                        log_not_written(base_ + "_" + label);
                        return false;
                    }
                    auto [figure, axes] = new_figure(12, 6);
                    guard.reset(figure);
                    plot_series(
                        axes, s.stamps, s.values, s.step, py::dict(),
                        py::dict("color"_a = colour(i), "alpha"_a = 0.8, "linewidth"_a = 1.2,
                                 "marker"_a = "o", "markersize"_a = 4, "label"_a = s.display));
                    figure.attr("suptitle")(
                        title_ + "\n" + py_str(s.display) + " (" + py_str(s.site_id) + ")",
                        py::arg("fontsize") = 14);
                    // Coordinates are rounded to two decimals here, unlike in detail_line. A
                    // coordinate that is text makes the formatting raise, which ends in the
                    // warning below.
                    std::string where = "Lon: " + formatted("{:.2f}", s.lon) +
                                        ", Lat: " + formatted("{:.2f}", s.lat);
                    if (!elevation_missing(s.elevation))
                        where += ", Elevation: " + formatted("{:.0f}", s.elevation) + " m";
                    axes.attr("set_title")(where, py::arg("fontsize") = 10);
                    axes.attr("set_xlabel")("Time");
                    axes.attr("set_ylabel")(y_label_);
                    time_axis(axes, s.time);
                    axes.attr("legend")(py::arg("loc") = "best");
                    axes.attr("grid")(true, py::arg("alpha") = 0.3);
                    // Goes past save on purpose of the name: base_, an underscore and the label,
                    // with neither _minmax nor _yfixed.
                    save_figure(figure, base_ + "_" + label, save_plot_formats_, config_, false,
                                debug_ ? "Saved individual station plot: " : "");
                    return true;
                },
                [&](const Failure& failure) {
                    log::warning("Failed to generate individual plot for station " +
                                 py_str(station_ids_[i]) + ": " + failure.message());
                    return false;
                });
        },
        [&](std::size_t) { progress.update(); });
}

}  // namespace

py::object plot_station_timeseries_grouped_or_subplots(
    const py::object& config, const py::object& data, const py::object& /*data_file_base*/,
    const py::object& /*data_format*/, const py::object& /*model_files_dict*/,
    const py::object& plot_file_base, const py::object& save_plot_formats,
    const py::object& plot_title, const py::object& variable, const py::object& unit, bool debug) {
    OperationLog operation(kOperation, debug);
    const StationFigureOptions options = station_figure_options(config);
    py::module_ seaborn = py::module_::import("seaborn");
    // The theme changes matplotlib's global settings, so it is set before the first figure is
    // made.
    seaborn.attr("set_theme")(py::arg("style") = "whitegrid");
    // The sorted order fixes which stations share a group and which colour each gets.
    py::list station_ids = sorted_site_ids(data);
    // Checked before StationFigures divides by it, since an integer division by zero is undefined
    // in C++; callers in Python get the exception they would expect there.
    if (options.group_size == 0) {
        PyErr_SetString(PyExc_ZeroDivisionError, "division by zero");
        throw py::error_already_set();
    }
    py::list palette = seaborn.attr("color_palette")("colorblind", options.group_size);

    // Kept in a local because the figures object refers to it until the function returns.
    const std::optional<RegionalSeries> regional = regional_series(data, station_ids);
    if (!regional) {
        log::warning("No valid station series for regional time series plot.");
        return py::none();
    }

    const StationFigures figures(options, *regional, config, data, station_ids, palette,
                                 plot_file_base, save_plot_formats, plot_title, variable, unit,
                                 debug);
    // Time stamps can exist without one usable value; that case is logged under the name of the
    // regional figure and ends without an exception.
    if (!figures.drawable()) {
        figures.log_regional_not_written();
        operation.finish();
        return py::none();
    }
    figures.regional_mean();
    if (!options.show_stations) {
        operation.finish();
        return py::none();
    }
    // A count equal to the group size still goes on one panel: with a size of 15, 15 stations do
    // and 16 do not.
    if (figures.station_count() > options.group_size) {
        log::info("Too many stations (" + std::to_string(figures.station_count()) + "), using '" +
                  py_str(options.plot_mode) + "' mode instead of single-plot.");
    } else if (figures.single_panel()) {
        // A panel that was drawn ends the call, so the plot mode and the single station figures
        // below do not come into play.
        return py::none();
    }
    if (text_equals(options.plot_mode, "grouped")) {
        figures.groups();
    } else if (text_equals(options.plot_mode, "subplots")) {
        figures.subplots();
    } else {
        // An unknown mode comes to light here, after the regional mean has been saved, and goes
        // unnoticed when the single panel was drawn.
        std::string message = "Unsupported plot_mode: " + py_str(options.plot_mode);
        log::error(message);
        throw py::value_error(message);
    }
    // A lone station gets no separate figure here.
    if (figures.station_count() >= 2) figures.each_station();
    operation.finish();
    return py::none();
}

}  // namespace plixa::series_charts
