#include "time_series_entry.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "figure_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/processes.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "site_series_map.hpp"

namespace plixa::series_charts {
namespace {

constexpr const char* kOperation = "process_time_series_plot_from_file";

// Units written like degrees Celsius ("°C", "deg C", "degC", "deg.C", "C").
bool celsius_like(const std::string& unit) {
    if (unit.empty()) return false;
    std::string text = replace_all(py_lower(strip(unit)), "\u00b0", "deg");
    return text == "deg.c" || text == "deg c" || text == "degc" || text == "c";
}

// The map with every value series in kelvin: new lists, the map itself and
// the other entries left as they are.
py::dict kelvin_copy(const py::dict& map, const std::string& variable) {
    py::dict copy;
    for (auto [site_id, entry] : map) {
        py::dict site;
        for (auto [key, value] : py::reinterpret_borrow<py::dict>(entry)) {
            bool series = is_text(key) && is_value_key(py_str(key), variable) &&
                          (PyList_Check(value.ptr()) ||
                           py::isinstance(value, cached_attr("numpy", "ndarray")));
            if (!series) {
                site[key] = value;
                continue;
            }
            std::vector<double> values = number_values(value, py_str(key));
            py::list kelvin(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                kelvin[i] = py::float_(values[i] + 273.15);
            site[key] = kelvin;
        }
        copy[site_id] = site;
    }
    return copy;
}

// The experiments of a collocated file whose column is in another unit than
// its observation column (their conversion failed in the merge), each
// logged as an error; empty when the file names no units.
std::vector<std::string> unconverted_experiments(const py::object& units, const py::dict& map,
                                                 const std::string& variable) {
    std::vector<std::string> found;
    const std::string obs_key = variable + "_obs";
    if (!has_key(units, obs_key)) return found;
    const std::string obs_unit = py_str(units[py::str(obs_key)]);
    std::vector<std::string> keys;
    for (auto [site_id, entry] : map) {
        for (auto [key, value] : py::reinterpret_borrow<py::dict>(entry)) {
            const std::string text = is_text(key) ? py_str(key) : std::string();
            if (text != obs_key && is_value_key(text, variable) &&
                std::find(keys.begin(), keys.end(), text) == keys.end())
                keys.push_back(text);
        }
    }
    for (const std::string& key : keys) {
        if (!has_key(units, key) || py_str(units[py::str(key)]) == obs_unit) continue;
        const std::string experiment = key.substr(variable.size() + 1);
        log::error("No statistics of experiment " + experiment + " for " + variable +
                   ": its values are in '" + py_str(units[py::str(key)]) +
                   "', the observations in '" + obs_unit +
                   "' (the unit conversion failed); give a target unit, or a model table with "
                   "the unit of " +
                   variable);
        found.push_back(key);
    }
    return found;
}

// The map without the given series keys (new site entries; the map itself is
// left as it is).
py::dict without_keys(const py::dict& map, const std::vector<std::string>& left_out) {
    py::dict copy;
    for (auto [site_id, entry] : map) {
        py::dict site;
        for (auto [key, value] : py::reinterpret_borrow<py::dict>(entry))
            if (!is_text(key) ||
                std::find(left_out.begin(), left_out.end(), py_str(key)) == left_out.end())
                site[key] = value;
        copy[site_id] = site;
    }
    return copy;
}

// The station table of a saved file and the units it names (an empty
// dict when the reader gives none); nothing, logged, when it cannot be read.
struct StationTable {
    py::object table;
    py::object units = py::dict();
};

std::optional<StationTable> read_station_table(const py::object& data_file_base,
                                               const py::object& data_format,
                                               const py::object& debug) {
    StationTable read;
    bool done = guarded(
        [&] {
            py::object result =
                own_global("read_data")(data_file_base, py::arg("data_format") = data_format,
                                        py::arg("debug") = debug, py::arg("return_units") = true);
            if (PyTuple_Check(result.ptr()) && py::len(result) == 2) {
                read.table = result[py::int_(0)];
                read.units = result[py::int_(1)];
            } else {
                read.table = result;
            }
            return true;
        },
        [&](const Failure& failure) {
            log::error("Could not load station data for plotting: " + failure.message());
            return false;
        });
    if (!done) return std::nullopt;
    return read;
}

// The unit of the figures: the file's unit of the observations (else of the
// variable); a collocated table is in the run's unit, so a file that
// carries no units takes it from the task's settings.
py::object series_unit(const py::object& units, const std::string& name,
                       const py::object& use_collocation, const py::object& config) {
    py::object unit = py::str("");
    for (const std::string& key : {name + "_obs", name}) {
        if (has_key(units, key)) {
            unit = units[py::str(key)];
            break;
        }
    }
    if (truthy(use_collocation) && (unit.is_none() || strip(py_str(unit)).empty()) &&
        !config.is_none() && truthy(config)) {
        py::object configured = config.attr("get")("unit_to", py::str(""));
        if (is_text(configured) && !strip(py_str(configured)).empty() &&
            py_str(configured) != "unknown")
            unit = configured;
    }
    return unit;
}

// The per-site series map of the table; nothing, logged, when a plain
// table lacks the variable's column.
std::optional<py::dict> series_map(const py::object& table, const std::string& name,
                                   bool collocated, bool debug) {
    if (!has_key(table.attr("columns"), "site_id"))
        throw py::key_error("Expected 'site_id' column not found in df_obs.");
    if (collocated) return collocated_site_map(table, name, debug);
    if (!has_key(table.attr("columns"), name)) {
        log::warning("Variable '" + name + "' not found in observations.");
        log::warning("df_obs: " + py_str(table));
        return std::nullopt;
    }
    return plain_site_map(table, name);
}

// The arguments every figure routine takes (the plot file base stands for
// the data file base, no model file dictionary); the routines get a copy of
// the configuration, so keys they set do not reach the caller.
struct FigureCall {
    py::object settings;
    const py::object& plot_file_base;
    const py::object& data_format;
    const py::object& save_plot_formats;
    const py::object& plot_title;
    const py::object& variable;
    const py::object& debug;

    py::dict arguments(const py::object& data, const py::object& unit) const {
        py::dict arguments;
        arguments["config"] = settings;
        arguments["data"] = data;
        arguments["data_file_base"] = plot_file_base;
        arguments["data_format"] = data_format;
        arguments["model_files_dict"] = py::str("");
        arguments["plot_file_base"] = plot_file_base;
        arguments["save_plot_formats"] = save_plot_formats;
        arguments["plot_title"] = plot_title;
        arguments["variable"] = variable;
        arguments["unit"] = unit;
        arguments["debug"] = debug;
        return arguments;
    }
};

// The collocated figures (again on a logarithmic axis with use_log_scale,
// degrees Celsius there drawn in kelvin), then `after` (the bias figures
// and the statistics outputs): drawn here while the worker processes draw
// the last collocated figures.
void collocated_figures(const FigureCall& call, const py::dict& map, const py::object& unit,
                        const std::string& name, const py::object& tavg,
                        const std::function<void()>& after) {
    const bool use_log_scale = ConfigView(call.settings).flag("use_log_scale");
    auto draw = [&](const py::object& data, const py::object& figure_unit, bool log_axis) {
        py::dict arguments = call.arguments(data, figure_unit);
        arguments["tavg"] = tavg;
        arguments["log_y_axis"] = log_axis;
        own_global("plot_station_timeseries_collocation")(**arguments);
    };
    if (!use_log_scale) {
        while_next_pool_draws([&] { draw(map, unit, false); }, after);
        return;
    }
    draw(map, unit, false);
    py::object log_data = map, log_unit = unit;
    const std::string unit_text = unit.is_none() ? "" : py_str(unit);
    if (celsius_like(unit_text)) {
        log_data = kelvin_copy(map, name);
        log_unit = py::str("K");
        log::info("Log-scale K-guard active: reversed " + unit_text +
                  "\u2192K for log-safe time series");
    }
    while_next_pool_draws([&] { draw(log_data, log_unit, true); }, after);
}

// The bias figures.
void bias_figures(const FigureCall& call, const py::dict& map, const py::object& unit,
                  const py::object& tavg) {
    py::dict bias_arguments = call.arguments(map, unit);
    bias_arguments["tavg"] = tavg;
    own_global("plot_station_timeseries_bias")(**bias_arguments);
}

// The statistics outputs of the experiments in the observations' unit (the
// map without the unconverted ones); none without any.
void statistics_outputs(const FigureCall& call, const py::object& data_file_base,
                        const py::dict& statistics_map, bool all_converted, const std::string& name,
                        const py::object& tavg, const py::object& use_collocation) {
    bool any_experiment = all_converted;
    for (auto [site_id, entry] : statistics_map)
        for (auto [key, value] : py::reinterpret_borrow<py::dict>(entry))
            if (is_text(key) && py_str(key) != name + "_obs" && is_value_key(py_str(key), name))
                any_experiment = true;
    if (!any_experiment) return;
    own_global("extend_process_time_series_with_stats")(
        py::arg("data_file_base") = data_file_base, py::arg("variable") = call.variable,
        py::arg("tavg") = tavg, py::arg("debug") = call.debug,
        py::arg("use_collocation") = use_collocation,
        py::arg("save_plot_formats") = call.save_plot_formats, py::arg("data") = statistics_map,
        py::arg("config") = call.settings);
}

}  // namespace

py::object process_time_series_plot_from_file(
    const py::object& data_file_base, const py::object& data_format,
    const py::object& /*model_files_dict*/, const py::object& plot_file_base,
    const py::object& save_plot_formats, const py::object& config, const py::object& plot_title,
    const py::object& variable, const py::object& tavg, const py::object& debug,
    const py::object& use_collocation) {
    const bool logging = truthy(debug);
    OperationLog operation(kOperation, logging);
    const std::optional<StationTable> read = read_station_table(data_file_base, data_format, debug);
    if (!read) return py::none();

    const std::string name = py_str(variable);
    const py::object unit = series_unit(read->units, name, use_collocation, config);
    if (logging) {
        log::debug("Using variable '" + name + "' '" + py_str(unit) + "'");
        log::debug("df_obs: " + py_str(read->table));
    }
    const bool collocated = truthy(use_collocation);
    const std::optional<py::dict> map = series_map(read->table, name, collocated, logging);
    if (!map) return py::none();
    log::info("Generating grouped/subplot time series for variable: " + name);

    const FigureCall call{
        config.is_none() ? py::dict() : py::module_::import("builtins").attr("dict")(config),
        plot_file_base,
        data_format,
        save_plot_formats,
        plot_title,
        variable,
        debug};
    if (!collocated) {
        own_global("plot_station_timeseries_grouped_or_subplots")(**call.arguments(*map, unit));
        operation.finish();
        return py::none();
    }
    // A statistic never compares values in two units, and a figure draws
    // no series in another unit than its axis names: an experiment whose
    // column the merge could not convert is left out of both.
    const std::vector<std::string> unconverted = unconverted_experiments(read->units, *map, name);
    const py::dict statistics_map = unconverted.empty() ? *map : without_keys(*map, unconverted);
    for (const std::string& key : unconverted)
        log::warning("The series of experiment " + key.substr(name.size() + 1) +
                     " are left out of the time-series and bias figures of " + name +
                     ", whose axis is in '" + py_str(unit) + "'");
    collocated_figures(call, statistics_map, unit, name, tavg, [&] {
        bias_figures(call, statistics_map, unit, tavg);
        statistics_outputs(call, data_file_base, statistics_map, unconverted.empty(), name, tavg,
                           use_collocation);
    });
    operation.finish();
    return py::none();
}

}  // namespace plixa::series_charts
