// What the time-series figure routines share: experiment labels, value
// keys, the figure guard, saving per format, and records of a per-site
// series map as buffers.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plixa/core/figures.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "stamp_tables.hpp"

namespace plixa::series_charts {
namespace py = pybind11;

// The label of a data key in a map of core's experiment_label_map: the
// entry for the experiment name (the key without its leading
// "<variable>_"), else the full key.
py::object data_key_label(const py::dict& labels, const std::string& key,
                          const std::string& variable);

// Whether a record or table column holds the values of `variable`: named
// exactly like it or beginning with it and "_", never one of the station
// columns (time, site_id, site_name, lat, lon, elevation_m, average_type,
// n_valid).
bool is_value_key(const std::string& key, const std::string& variable);
bool is_station_column(const std::string& key);

// The keys of a record in their order, as texts (other keys left out).
std::vector<std::string> text_keys(const py::handle& record);

// The pyplot module (the Agg back end is selected when the module loads).
py::object pyplot();

// Closes its figure when it leaves scope, on every path.
class FigureGuard {
public:
    FigureGuard() = default;
    explicit FigureGuard(py::object figure) : figure_(std::move(figure)) {}
    FigureGuard(const FigureGuard&) = delete;
    FigureGuard& operator=(const FigureGuard&) = delete;
    ~FigureGuard();
    void reset(py::object figure);
    void close();
    const py::object& figure() const { return figure_; }

private:
    py::object figure_;
};

// (figure, axes) of a new figure with one axes and constrained layout.
std::pair<py::object, py::object> new_figure(double width, double height);

// Saves the figure once per format, in order, as `base` + "." + format, at
// get_plot_dpi(config, format) with a tight bounding box; logs "Saved: "
// and the path at info level unless `log_saved` is false, in which case
// `debug_prefix` (when not empty) is logged at debug level before the path.
void save_figure(const py::object& figure, const std::string& base,
                 const py::object& save_plot_formats, const py::object& config,
                 bool log_saved = true, const std::string& debug_prefix = "");

// The common y range of a call (lower, upper), when one was computed.
using YLimits = std::optional<std::pair<double, double>>;

// A station's display name: its site name with every "_" a blank when it is
// text, any other value unchanged.
py::object display_name(const py::object& site_name);

// The file-name part of a station's own figures: the sanitised display name
// and site id joined by "_", or the site id alone when the display name is
// empty or equal to it.
std::string station_file_label(const py::object& display, const py::object& site_id);

// _sanitize_filename of a text.
std::string sanitize_filename(const std::string& name);

// The y-axis label: variable, " [", the unit in scientific form, "]", with
// an optional prefix after the variable (" Bias").
std::string axis_label(const py::object& variable, const py::object& unit,
                       const std::string& after_variable = "");

// numpy arrays and indexes for the plotting calls.
py::object stamp_array(const std::vector<std::int64_t>& stamps);  // datetime64[ns]
py::object stamp_index(const std::vector<std::int64_t>& stamps);  // DatetimeIndex
py::object value_array(const std::vector<double>& values);

// A fresh line style of get_line_style with `linewidth` set.
py::dict line_style(const std::string& key, double linewidth);

// The grid of the regional and station figures: major and minor lines,
// drawn below the data.
void decorate_grid(const py::object& axes);

// Tick labels of both axes at size 12, pad 6.
void large_ticks(const py::object& axes);

// 100 * part / whole with one decimal.
std::string percent_text(double part, double whole);

// The record's time list read as nanoseconds (an absent "time" is empty).
std::vector<std::int64_t> record_times(const py::handle& record, DatetimeListConverter& converter);

// The record's list under `key` as doubles (None and NaN missing).
std::vector<double> record_values(const py::handle& record, const std::string& key);

// Whether the record (a mapping) holds `key`.
bool has_key(const py::handle& record, const std::string& key);

// A value series of `values` entries on a time index of `times` stamps:
// ValueError "Length of values (..) does not match length of index (..)"
// when they differ, as pandas says it.
void require_length(std::size_t values, std::size_t times);

// Draws a series as its line: broken where steps of `step` are missing
// (broken_at_gaps), so that a gap does not look like data, with a marker
// on every point that no segment reaches (a lone point, a series of one
// point) unless the style has markers of its own. `style` (from
// get_line_style) and `extra` (label, zorder, ...) are the line's keyword
// arguments; a key in both fails as Python's call would. Returns the lines.
py::list plot_series(const py::object& axes, const std::vector<std::int64_t>& stamps,
                     const std::vector<double>& values, std::int64_t step, const py::dict& style,
                     const py::dict& extra);

// The band between `low` and `high` (fill_between with `options`), broken
// at the same gaps; a point that no neighbour joins is drawn as a short
// vertical bar of the band's colour.
void fill_band(const py::object& axes, const std::vector<std::int64_t>& stamps,
               const std::vector<double>& low, const std::vector<double>& high, std::int64_t step,
               const py::dict& options);

// apply_time_axis_format with the axes, the time values drawn and
// force_full_year, and the task's period (config start_date and end_date,
// when both are set), so that the axis spans the period and its offset
// text names it.
void format_time_axis(const py::object& axes, const py::object& times,
                      const py::object& force_full_year, const py::object& config);

// The legend label of the observation curve: the label the configuration
// gives "obs", else the network (obs_dataset_type, else obs_type), else
// "Observations".
py::object observation_label(const py::dict& labels, const py::object& config);

// The info line of a figure that has no point to draw and is not written.
void log_not_written(const std::string& base);

}  // namespace plixa::series_charts
