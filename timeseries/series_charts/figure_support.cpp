/*
 * Supplies the shared pieces the figure code is built from: picking and labelling data keys,
 * owning and saving figures, making file names, turning vectors into numpy arrays, and drawing
 * lines and bands that break at gaps. Times travel as int64 nanoseconds and become datetime64 only
 * when handed to Python. A typical figure is created, put under a FigureGuard, drawn with
 * plot_series and fill_band, formatted, and passed to save_figure before the guard closes it.
 */
#include "figure_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

#include <algorithm>
#include <cmath>

namespace plixa::series_charts {

// For the variable "AOD", the key "AOD_exp1" is looked up as "exp1". Without an entry the whole
// key comes back, prefix included, not the shortened name.
py::object data_key_label(const py::dict& labels, const std::string& key,
                          const std::string& variable) {
    const std::string prefix = variable + "_";
    std::string name = starts_with(key, prefix) ? key.substr(prefix.size()) : key;
    py::str lookup(name);
    if (labels.contains(lookup)) return labels[lookup];
    return py::str(key);
}

bool is_station_column(const std::string& key) {
    static const char* kColumns[] = {"time", "site_id",     "site_name",    "lat",
                                     "lon",  "elevation_m", "average_type", "n_valid"};
    for (const char* column : kColumns)
        if (key == column) return true;
    return false;
}

bool is_value_key(const std::string& key, const std::string& variable) {
    // Must come before the prefix test: with a variable called "site", the column "site_id" would
    // otherwise pass as a series of it.
    if (is_station_column(key)) return false;
    // The underscore is part of the test, so "AOD_exp1" belongs to "AOD" but "AODx" does not.
    return key == variable || starts_with(key, variable + "_");
}

// Keeps the order in which the record yields its keys and leaves out keys that are not text.
std::vector<std::string> text_keys(const py::handle& record) {
    std::vector<std::string> keys;
    for (py::handle key : record)
        if (is_text(key)) keys.push_back(py_str(key));
    return keys;
}

py::object pyplot() { return py::module_::import("matplotlib.pyplot"); }

FigureGuard::~FigureGuard() {
    try {
        close();
    } catch (...) {
        // Closing a figure does not fail in practice; a destructor must not throw.
    }
}

void FigureGuard::reset(py::object figure) {
    // A guard owns one figure at a time; taking a new one closes the one before.
    close();
    figure_ = std::move(figure);
}

void FigureGuard::close() {
    if (!figure_ || figure_.is_none()) return;
    // The member is emptied before pyplot is called, so a close that throws is not tried again by
    // the destructor.
    py::object figure = std::move(figure_);
    figure_ = py::object();
    // Keep an error in flight intact while pyplot closes the figure.
    py::error_scope preserve;
    pyplot().attr("close")(figure);
}

std::pair<py::object, py::object> new_figure(double width, double height) {
    py::tuple made = pyplot().attr("subplots")(py::arg("figsize") = py::make_tuple(width, height),
                                               py::arg("constrained_layout") = true);
    return {made[0], made[1]};
}

void save_figure(const py::object& figure, const std::string& base,
                 const py::object& save_plot_formats, const py::object& config, bool log_saved,
                 const std::string& debug_prefix) {
    py::object get_plot_dpi = own_global("get_plot_dpi");
    plixa::remember_ticks(figure);
    // Writes one file per format: base "x" with png and pdf gives x.png and x.pdf. The argument
    // has to be a collection of formats, since a bare string "png" would be read as the three
    // formats p, n and g.
    for (py::handle format : save_plot_formats) {
        std::string path = base + "." + py_str(format);
        py::dict keywords;
        keywords["dpi"] = get_plot_dpi(config, format);
        keywords["bbox_inches"] = "tight";
        keywords["format"] = format;
        // The qualifier is needed, because the unqualified name would find the function being
        // defined here first.
        plixa::save_figure(figure.attr("savefig"), str_from_utf8(path), keywords);
        // An info record takes precedence; debug_prefix only matters when log_saved is off, and
        // with neither the file is saved without a message.
        if (log_saved)
            log::info("Saved: " + path);
        else if (!debug_prefix.empty())
            log::debug(debug_prefix + path);
    }
}

py::object display_name(const py::object& site_name) {
    if (!is_text(site_name)) return site_name;
    return py::str(replace_all(py_str(site_name), "_", " "));
}

// Works byte by byte, which leaves UTF-8 text intact because the bytes of its longer characters
// never equal an ASCII one. "A/B: C*" first becomes "A_B_C_" and then, trimmed, "A_B_C".
std::string sanitize_filename(const std::string& name) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case ' ':
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|': c = '_'; break;
            default: break;
        }
        // Runs after the replacement, so a run of mixed characters such as ": " also shrinks to a
        // single underscore.
        if (c == '_' && !cleaned.empty() && cleaned.back() == '_') continue;
        cleaned.push_back(c);
    }
    std::size_t first = cleaned.find_first_not_of('_');
    // Nothing but replaced characters, or an empty name, gives an empty string.
    if (first == std::string::npos) return "";
    std::size_t last = cleaned.find_last_not_of('_');
    return cleaned.substr(first, last - first + 1);
}

// "North Pier" with the id "NP1" gives "North_Pier_NP1", so stations that share a name still get
// separate files. The id stands alone when the name is empty or equal to it.
std::string station_file_label(const py::object& display, const py::object& site_id) {
    std::string id = py_str(site_id);
    std::string name = display.is_none() ? "" : py_str(display);
    if (name.empty() || name == id) return sanitize_filename(id);
    return sanitize_filename(name + "_" + id);
}

std::string axis_label(const py::object& variable, const py::object& unit,
                       const std::string& after_variable) {
    // An axis without a unit says so rather than showing empty brackets.
    std::string unit_text = py_str(own_global("format_unit_scientific")(unit));
    // A unit made only of blanks counts as none, giving for instance "AOD [unknown]".
    if (strip(unit_text).empty()) unit_text = "unknown";
    return py_str(variable) + after_variable + " [" + unit_text + "]";
}

py::object stamp_array(const std::vector<std::int64_t>& stamps) {
    Array<std::int64_t> values(static_cast<py::ssize_t>(stamps.size()));
    std::copy(stamps.begin(), stamps.end(), values.mutable_data());
    // The view reads the same eight bytes per element as datetime64[ns] without converting them,
    // so the stamps must already be nanoseconds since the epoch.
    return values.attr("view")("datetime64[ns]");
}

py::object stamp_index(const std::vector<std::int64_t>& stamps) {
    Array<std::int64_t> values(static_cast<py::ssize_t>(stamps.size()));
    std::copy(stamps.begin(), stamps.end(), values.mutable_data());
    return datetime_index(values);
}

py::dict line_style(const std::string& key, double linewidth) {
    py::dict style = own_global("get_line_style")(key);
    // Replaces any line width the style came with.
    style[py::str("linewidth")] = linewidth;
    return style;
}

void decorate_grid(const py::object& axes) {
    axes.attr("minorticks_on")();
    axes.attr("grid")(true, py::arg("which") = "major", py::arg("color") = "gray",
                      py::arg("linestyle") = "-", py::arg("linewidth") = 0.3,
                      py::arg("alpha") = 0.4);
    axes.attr("grid")(true, py::arg("which") = "minor", py::arg("color") = "gray",
                      py::arg("linestyle") = ":", py::arg("linewidth") = 0.2,
                      py::arg("alpha") = 0.3);
    axes.attr("set_axisbelow")(true);
}

void large_ticks(const py::object& axes) {
    for (const char* axis : {"x", "y"})
        axes.attr("tick_params")(py::arg("axis") = axis, py::arg("labelsize") = 12,
                                 py::arg("pad") = 6);
}

// The caller must make sure that whole is not zero. 1 of 8 gives "12.5".
std::string percent_text(double part, double whole) {
    return format_fixed(100.0 * part / whole, 1);
}

py::object value_array(const std::vector<double>& values) {
    Array<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return std::move(array);
}

std::vector<std::int64_t> record_times(const py::handle& record, DatetimeListConverter& converter) {
    // A record without times yields an empty axis instead of an error; a series with values then
    // fails in require_length.
    if (!has_key(record, "time")) return {};
    return converter.convert(record[py::str("time")]);
}

std::vector<double> record_values(const py::handle& record, const std::string& key) {
    return number_values(record[py::str(key)], key);
}

bool has_key(const py::handle& record, const std::string& key) {
    return contains(record, key.c_str());
}

void require_length(std::size_t values, std::size_t times) {
    if (values != times)
        throw py::value_error("Length of values (" + std::to_string(values) +
                              ") does not match length of index (" + std::to_string(times) + ")");
}

// The keys of style and extra must not overlap, as a keyword given twice makes the call fail.
py::list plot_series(const py::object& axes, const std::vector<std::int64_t>& stamps,
                     const std::vector<double>& values, std::int64_t step, const py::dict& style,
                     const py::dict& extra) {
    BrokenSeries line = broken_at_gaps(stamps, {&values}, step);
    py::dict markers;
    // A point with a gap on both sides has no segment and would be invisible on a plain line, so
    // only such points get a marker. A style that already has a marker shows them anyway and is
    // left alone.
    if (!line.isolated.empty() && !style.contains("marker") && !extra.contains("marker")) {
        py::list positions;
        for (std::size_t i : line.isolated) positions.append(i);
        markers["marker"] = "o";
        // The positions refer to the broken line, the same one passed to plot below.
        markers["markevery"] = positions;
        if (!style.contains("markersize") && !extra.contains("markersize"))
            markers["markersize"] = 5;
    }
    return axes.attr("plot")(stamp_array(line.stamps), value_array(line.columns[0]), **style,
                             **extra, **markers);
}

void fill_band(const py::object& axes, const std::vector<std::int64_t>& stamps,
               const std::vector<double>& low, const std::vector<double>& high, std::int64_t step,
               const py::dict& options) {
    // Both edges are broken in one call, so they stay parallel to the shared stamps.
    BrokenSeries band = broken_at_gaps(stamps, {&low, &high}, step);
    axes.attr("fill_between")(stamp_array(band.stamps), value_array(band.columns[0]),
                              value_array(band.columns[1]), **options);
    // A filled area needs two neighbouring points. A lone one has no width, so it is drawn below
    // as a thick vertical line from low to high, without a label, which keeps the legend at one
    // entry.
    if (band.isolated.empty()) return;
    std::vector<std::int64_t> x;
    std::vector<double> bottom, top;
    for (std::size_t i : band.isolated) {
        x.push_back(band.stamps[i]);
        bottom.push_back(band.columns[0][i]);
        top.push_back(band.columns[1][i]);
    }
    // Takes colour and opacity from the band's own options so that the lone points match it.
    py::object colour = options.contains("color") ? py::object(options["color"]) : py::str("gray");
    py::object alpha = options.contains("alpha") ? py::object(options["alpha"]) : py::float_(0.2);
    axes.attr("vlines")(stamp_array(x), value_array(bottom), value_array(top),
                        py::arg("colors") = colour, py::arg("alpha") = alpha,
                        py::arg("linewidth") = 6);
}

void format_time_axis(const py::object& axes, const py::object& times,
                      const py::object& force_full_year, const py::object& config) {
    py::object apply = own_global("apply_time_axis_format");
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    py::object start = settings.get("start_date");
    py::object end = settings.get("end_date");
    // The period is only passed on when both ends are configured; one date alone is ignored.
    if (start.is_none() || end.is_none()) {
        apply(axes, times, force_full_year);
        return;
    }
    apply(axes, times, force_full_year, py::arg("period") = py::make_tuple(start, end));
}

py::object observation_label(const py::dict& labels, const py::object& config) {
    // An explicit "obs" label comes first, then the first of the two settings holding non-blank
    // text, then the fixed word. The setting is returned as written, surrounding blanks included.
    if (labels.contains("obs")) return labels["obs"];
    const ConfigView settings(config, ConfigView::IfNone::reads_empty);
    for (const char* key : {"obs_dataset_type", "obs_type"}) {
        py::object network = settings.get(key);
        if (is_text(network) && !strip(py_str(network)).empty()) return network;
    }
    return py::str("Observations");
}

void log_not_written(const std::string& base) {
    log::info("No data point to draw in " + base + ": figure not written.");
}

}  // namespace plixa::series_charts
