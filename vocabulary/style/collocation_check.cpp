/*
 * Decides whether a station table can be plotted for a variable and in which unit, and splits such
 * a table into value columns and experiment names. Both functions rest on one naming rule:
 * '<variable>_obs' holds the observation, '<variable>_<experiment>' a model run. The check goes
 * from table to config to columns, and only then to the unit, asking the variable mapping when
 * config names none. A failed unit lookup merely logs a warning, while a table without matching
 * columns raises SystemExit.
 */
#include "collocation_check.hpp"

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "var_mapping.hpp"

namespace plixa::style {
namespace {

const std::string kBoxLine(80, '=');

// The configured target unit, trimmed; None and the empty text are "".
std::string configured_unit(const py::object& config) {
    // Goes through get, so a config without the key yields None and ends as "" just like an empty
    // value.
    py::object value = config.attr("get")("unit_to");
    if (!truthy(value)) return "";
    return strip(require_text(value, "strip"));
}

[[noreturn]] void exit_with_status_1() {
    // SystemExit rather than a hard exit: the callers' `except Exception`
    // lets it through, and the interpreter still flushes the log handlers.
    PyErr_SetObject(PyExc_SystemExit, py::int_(1).ptr());
    // Picks up the error just set in the interpreter and carries it through the C++ frames;
    // without the call before it there would be no Python error to carry.
    throw py::error_already_set();
}

[[noreturn]] void report_missing_columns(const std::string& context, const std::string& variable,
                                         const std::string& obs_column,
                                         const std::vector<std::string>& exp_columns,
                                         const py::object& columns) {
    log::error(kBoxLine);
    log::error("CRITICAL: NO DATA COLUMNS FOUND FOR " + context);
    log::error("Variable: " + variable);
    log::error("Expected columns: " + obs_column + ", " + list_repr(exp_columns));
    // Listing the real column names next to the expected ones shows at once whether a prefix or an
    // experiment name differs.
    log::error("Available columns: " + py_repr(py::list(columns)));
    log::error(kBoxLine);
    exit_with_status_1();
}

// The observation's native unit as the variable mapping gives it; nullopt
// (after a warning) when it cannot be found.
std::optional<py::object> observation_unit(const py::object& config, const py::object& variable,
                                           const std::string& context) {
    // A failure inside the first function, such as a config without get or a lookup that raises,
    // is handed to the second one and becomes a warning, so the plot goes on without a unit.
    return guarded(
        [&]() -> std::optional<py::object> {
            py::object get = config.attr("get");
            py::object obs_type = get("obs_type", "");
            // 'plot_region' wins whenever the key exists, even if its value is None or empty;
            // 'region' is used only when that key is missing.
            py::object region = get("plot_region", get("region", ""));
            py::object mapping = call_module_get_var_catalog(obs_type, region, variable);
            py::object unit = mapping.attr("get")("unit", "");
            // A mapping without a unit, or with an empty one, is treated like a failed lookup, but
            // with a warning of its own.
            if (!truthy(unit)) {
                log::warning("[" + context +
                             "] Could not determine observation unit, proceeding without unit "
                             "validation");
                return std::nullopt;
            }
            log::info("[" + context +
                      "] unit_to not set in config, using observation native unit: '" +
                      py_str(unit) + "'");
            return unit;
        },
        [&](const Failure& failure) -> std::optional<py::object> {
            log::warning("[" + context + "] Could not get observation unit mapping: " +
                         failure.message() + ", proceeding without unit validation");
            return std::nullopt;
        });
}

}  // namespace

py::object validate_collocation_units(const py::object& station_data, const py::object& config,
                                      const py::object& variable, const py::object& experiments,
                                      const py::object& context_arg, bool debug) {
    // None has to be tested first, as it has no 'empty' attribute. An absent or empty table is no
    // error: it returns before the column check that could end the process.
    if (station_data.is_none() || truthy(station_data.attr("empty"))) return py::none();
    std::string context = py_str(context_arg);

    py::str unit_key("unit_to");
    // An explicit None means 'do not convert' and skips the column check too. A missing key does
    // not: it continues to the observation's unit. This must run before configured_unit, which
    // turns both cases into "".
    if (contains(config, unit_key) && config[unit_key].is_none()) {
        log::debug("[" + context +
                   "] Skipping unit validation: target unit is N/A (no conversion mode)");
        return py::none();
    }
    std::string configured = configured_unit(config);

    std::string name = py_str(variable);
    std::string obs_column = name + "_obs";
    std::vector<std::string> exp_columns;
    py::dict data_cols;
    py::object columns = station_data.attr("columns");
    // data_cols maps each column found to its source. For 'O3' with experiments a and b the
    // candidates are 'O3_obs', 'O3_a' and 'O3_b'.
    if (contains(columns, py::str(obs_column))) data_cols[py::str(obs_column)] = "obs";
    for (py::handle experiment : py::iter(experiments)) {
        exp_columns.push_back(name + "_" + py_str(experiment));
        py::str column(exp_columns.back());
        if (contains(columns, column)) data_cols[column] = experiment;
    }
    // One match is enough to go on; experiments without a column are not reported. Standing before
    // the unit lookup, this stops a table without data even when no unit could be found.
    if (data_cols.empty()) report_missing_columns(context, name, obs_column, exp_columns, columns);

    py::object unit = py::str(configured);
    // The text 'unknown' counts as not configured. Other text is returned as given, trimmed,
    // without being compared with any unit in the table.
    if (configured.empty() || configured == "unknown") {
        std::optional<py::object> found = observation_unit(config, variable, context);
        if (!found) return py::none();
        unit = *found;
    }

    if (debug) {
        log::debug("Unit validation passed for " + context + ": expecting all data in '" +
                   py_str(unit) + "'");
        log::debug("Data columns validated: " + py_repr(py::list(data_cols)));
    }
    return unit;
}

// Sorts columns by name alone. With var_base 'O3', the columns 'time', 'O3', 'O3_obs', 'O3_a' give
// (['O3', 'O3_obs', 'O3_a'], 'O3_obs', ['a']). Without a match the result is two empty lists
// around None.
py::tuple load_variable_columns(const py::object& df, const py::object& var_base) {
    std::string prefix = py_str(var_base) + "_";
    py::list var_cols;
    py::object obs_col = py::none();
    py::list exp_ids;
    for (py::handle column : df.attr("columns")) {
        // Compares as Python does, so labels that are not text can equal var_base too. A result of
        // -1 means the comparison itself raised, and that error must be passed on.
        int equal = PyObject_RichCompareBool(column.ptr(), var_base.ptr(), Py_EQ);
        if (equal < 0) throw py::error_already_set();
        if (equal == 1) {
            // The bare variable name counts as a value column but adds no experiment name, so the
            // two lists can differ in length.
            var_cols.append(column);
            continue;
        }
        // Names that are not text cannot follow the "<variable>_<source>" rule.
        if (!is_text(column)) continue;
        std::string text = utf8_bytes(column);
        // The prefix includes the underscore, so 'O3x_a' does not match 'O3'.
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        std::string suffix = text.substr(prefix.size());
        // Only the exact suffix 'obs' marks the observation; the rest of the name is kept whole,
        // so 'O3_run_2' gives the experiment 'run_2'.
        if (suffix == "obs")
            obs_col = py::reinterpret_borrow<py::object>(column);
        else
            exp_ids.append(py::str(suffix));
        var_cols.append(column);
    }
    return py::make_tuple(var_cols, obs_col, exp_ids);
}

}  // namespace plixa::style
