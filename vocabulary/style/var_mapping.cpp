/*
 * Resolves a data type and variable to a dict with the mapped name, unit, levels and coordinate
 * names. get_var_catalog asks the Python catalogue first when a variable is given, and builds the
 * answer from the built-in table when that fails or yields nothing. The resolve functions reach it
 * through the module attribute rather than by a direct call, and resolve_variable answers a few
 * model data types without any lookup. get_unit_from_mapping then reads the unit out of a finished
 * mapping. Names that match no row pass through unchanged with a warning at most, so a returned
 * mapping does not prove that the variable is known.
 */
#include "var_mapping.hpp"

#include <Python.h>

#include <string>

#include "mapping_table.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::style {
namespace {

const char* const kCatalogueModule = "plixa.py.var_catalog";

// Exact, case-sensitive comparison; a value that is not text, None included, equals none of the
// words.
bool text_equals_any(const py::handle& value, std::initializer_list<const char*> words) {
    if (!is_text(value)) return false;
    std::string text = utf8_bytes(value);
    for (const char* word : words)
        if (text == word) return true;
    return false;
}

// Built anew on each call because the dict goes out inside the result, where a caller may change
// it.
py::dict fresh_default_coords() {
    py::dict coords;
    coords["time"] = "time";
    coords["lat"] = "lat";
    coords["lon"] = "lon";
    coords["lev"] = "plev";
    return coords;
}

// dict(mapping): always a new dict, so a caller that changes the result
// cannot reach the mapping it passed in, nor the next caller's answer.
py::dict copy_of(const py::object& mapping) {
    PyObject* copy = PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyDict_Type), mapping.ptr());
    if (copy == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(copy);
}

py::dict coords_dict(const CoordinateNames& names) {
    py::dict coords;
    for (const auto& [role, name] : names) coords[py::str(role)] = py::str(name);
    return coords;
}

// Whether the catalogue holds an observation table for the data type; any
// failure of the inquiry counts as "no".
bool catalogue_has_obs_table(const py::object& get_manager, const std::string& data_type) {
    return guarded(
        [&] {
            py::object tables = get_manager().attr("obs_tables");
            return contains(tables, str_from_utf8(py_lower(data_type)));
        },
        [](const Failure&) { return false; });
}

// An unknown data type is worth a warning unless it is one of the words that
// name no table on purpose, or the catalogue knows it as an observation table.
void warn_about_unknown_data_type(const py::object& data_type, const py::object& get_manager) {
    if (!truthy(data_type)) return;
    std::string text = require_text(data_type, "startswith");
    // The second test is a prefix match: "collocated_obs_x" is accepted quietly,
    // "my_collocated_obs_x" is not. Both tests come before the catalogue inquiry, which has to
    // call into Python.
    if (text == "unknown" || text.rfind("collocated_obs_", 0) == 0) return;
    if (catalogue_has_obs_table(get_manager, text)) return;
    log::warning("No mapping found for data_type '" + text +
                 "' \u2014 check for typos or load ordering.");
}

void warn_about_unknown_variable(const py::object& variable, const std::string& data_type,
                                 const VariableRows& rows) {
    py::list keys;
    for (const VariableRow& row : rows.rows()) keys.append(py::str(row.key));
    // At most one suggestion, with a similarity ratio of 0.6 or more. The ratio is twice the
    // matching characters over the total length: "temp" against "temps" gives 2*4/9, about 0.89,
    // and is suggested. The suggestion only appears in the warning; the caller still keeps the
    // name as given.
    py::list matches = cached_attr("difflib", "get_close_matches")(variable, keys, py::arg("n") = 1,
                                                                   py::arg("cutoff") = 0.6);
    std::string name = py_str(variable);
    if (!matches.empty()) {
        log::warning("Variable '" + name + "' not found for '" + data_type + "'. Did you mean '" +
                     py_str(matches[0]) + "'?");
        return;
    }
    log::warning("Variable '" + name + "' not found for '" + data_type + "'. Using as-is.");
    log::warning("mapped_name '" + name + "'");
}

}  // namespace

py::object get_var_catalog(const py::object& data_type, const py::object& region,
                           const py::object& variable, const py::object& unit_arg,
                           const py::object& levels_arg, const py::object& default_coords_arg,
                           const py::object& model_name) {
    py::object unit = unit_arg.is_none() ? py::str("unknown") : unit_arg;
    py::object levels = levels_arg.is_none() ? py::str("unknown") : levels_arg;
    bool caller_coords = !default_coords_arg.is_none();

    // Imported on every call: the catalogue must not load with style, and a
    // missing catalogue is a broken installation that the caller should see.
    py::object get_manager = import_now(kCatalogueModule).attr("get_var_catalog_manager");

    std::string data_type_text = py_str(data_type);
    if (!variable.is_none()) {
        bool answered = false;
        py::object answer = guarded(
            [&]() -> py::object {
                // The truth test runs inside the guard as well, so a result that raises when
                // tested also leads to the built-in table. An empty or None result gets there
                // without a warning.
                py::object result =
                    get_manager().attr("get_var_catalog")(variable, data_type, region, model_name);
                answered = truthy(result);
                return result;
            },
            [&](const Failure& failure) -> py::object {
                log::warning("Table-based mapping failed for " + py_str(variable) + " (" +
                             data_type_text + "), using legacy mapping: " + failure.message());
                return py::none();
            });
        // The catalogue's answer goes out as it is: the caller's unit, levels and default
        // coordinates are not merged into it.
        if (answered) return answer;
    } else {
        log::debug("get_var_catalog called without variable for " + data_type_text +
                   " (coordinate mapping)");
    }

    // A data type that is not text finds no entry. Everything below must allow for a null entry,
    // which leaves the variable name, unit and levels as the caller gave them.
    const MappingEntry* entry =
        is_text(data_type) ? find_mapping_entry(utf8_bytes(data_type)) : nullptr;
    if (entry == nullptr) warn_about_unknown_data_type(data_type, get_manager);

    // Takes effect only if a row matches below. For an entry that does not take levels from the
    // caller, levels "surface" become "unknown" on a match but stay "surface" when the variable
    // has no row.
    py::object table_levels =
        entry == nullptr || entry->levels_from_caller ? levels : py::str("unknown");
    py::dict coords;
    // The entry's own coordinates win even over coordinates the caller passed, unless the entry
    // defers to the caller.
    if (entry != nullptr && !entry->coords_from_caller)
        coords = coords_dict(entry->coords);
    else
        coords = caller_coords ? copy_of(default_coords_arg) : fresh_default_coords();

    py::object mapped_name = variable;
    // These three names skip the table and its warning, keeping their own name and the caller's
    // unit and levels.
    if (!variable.is_none() &&
        !text_equals_any(variable, {"n_valid", "average_type", "station_number"}) &&
        entry != nullptr) {
        const VariableRow* row =
            is_text(variable) ? entry->variables->find(utf8_bytes(variable)) : nullptr;
        if (row != nullptr) {
            mapped_name = py::str(row->mapped_name);
            // The row's unit replaces the caller's, which survives only when no row matches.
            unit = py::str(row->unit);
            levels = table_levels;
            log::info("\u2713 Variable mapping (legacy): '" + py_str(variable) + "' \u2192 '" +
                      row->mapped_name + "' (" + data_type_text + ") [unit: " + row->unit + "]");
        } else if (!entry->variables->rows().empty()) {
            // An entry without any rows has nothing to compare against, so its variables pass
            // through silently.
            warn_about_unknown_variable(variable, data_type_text, *entry->variables);
        }
    }

    py::dict result;
    result["mapped_name"] = mapped_name;
    result["variable"] = variable;
    result["unit"] = unit;
    result["levels"] = levels;
    result["coords"] = coords;
    // Time details belong to the coordinate-only mapping. A detail the entry lacks leaves its key
    // out instead of storing None, so readers must allow for a missing key.
    if (variable.is_none() && entry != nullptr) {
        if (entry->time_format) result["time_format"] = *entry->time_format;
        if (entry->time_units) result["time_units"] = *entry->time_units;
        if (entry->calendar) result["calendar"] = *entry->calendar;
    }
    return std::move(result);
}

py::object call_module_get_var_catalog(const py::object& data_type, const py::object& region,
                                       const py::object& variable) {
    return own_module().attr("get_var_catalog")(py::arg("data_type") = data_type,
                                                py::arg("variable") = variable,
                                                py::arg("region") = region);
}

py::object resolve_variable(const py::object& data_type, const py::object& region,
                            const py::object& variable, const py::object& unit,
                            const py::object& levels) {
    // Model output keeps the variable name as given, with no catalogue or table lookup. The
    // vertical coordinate is "lev" here, not the "plev" of the default coordinates, and the result
    // has no "variable" key. The unit and levels arguments enter the result only on this branch.
    if (text_equals_any(data_type, {"mod", "mod_tavg", "mod_ver0d"})) {
        py::dict coords;
        coords["lat"] = "lat";
        coords["lon"] = "lon";
        coords["lev"] = "lev";
        py::dict result;
        result["mapped_name"] = variable;
        result["unit"] = unit;
        result["levels"] = levels;
        result["coords"] = coords;
        return std::move(result);
    }
    try {
        return call_module_get_var_catalog(data_type, region, variable);
    } catch (...) {
        // Must run inside the handler, while the exception is still current. Whatever was raised,
        // callers see a ValueError that names the variable and data type and ends with the
        // original message.
        Failure failure = capture_failure();
        raise_from(PyExc_ValueError,
                   "[resolve_variable] Cannot resolve variable '" + py_str(variable) +
                       "' for data_type '" + py_str(data_type) + "': " + failure.message(),
                   failure);
    }
}

// Unlike resolve_variable, lets exceptions from the lookup through unchanged. A missing, None or
// empty mapped name raises a value error, whereas the unit is not checked and may be None.
py::tuple resolve_variable_ver0d(const py::object& data_type, const py::object& variable,
                                 const py::object& region) {
    py::object mapping = call_module_get_var_catalog(data_type, region, variable);
    py::object mapped_name = mapping.attr("get")("mapped_name");
    py::object unit = mapping.attr("get")("unit");
    if (!truthy(mapped_name))
        throw py::value_error("Cannot resolve variable '" + py_str(variable) + "' for data_type '" +
                              py_str(data_type) + "'");
    return py::make_tuple(mapped_name, unit);
}

// Picks the unit for one side of a comparison. The data type is lowercased first, so "MOD_TAVG"
// reads unit_model; anything outside the four model words, an empty data type included, reads
// unit_obs.
py::object get_unit_from_mapping(const py::object& mapping, const py::object& data_type) {
    if (mapping.is_none() || !truthy(mapping)) return py::str("");
    std::string kind = truthy(data_type) ? py_lower(require_text(data_type, "lower")) : "";
    bool model = kind == "mod" || kind == "model" || kind == "mod_tavg" || kind == "mod_ver0d";
    py::object get = mapping.attr("get");
    py::object specific = get(model ? "unit_model" : "unit_obs");
    // An empty side-specific unit counts as absent: with unit_obs "" and unit "ppb", an
    // observation type gets "ppb". The shared unit is replaced by "" only when it is None.
    if (truthy(specific)) return specific;
    py::object unit = get("unit");
    if (unit.is_none()) return py::str("");
    return unit;
}

}  // namespace plixa::style
