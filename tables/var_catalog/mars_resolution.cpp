// Resolving a variable as a person writes it for an archive (MARS) request
// ("pl:o3", "ml_o3", "210.128") to one catalogue record.
#include <string>

#include "catalogue.hpp"
#include "grib_codes.hpp"
#include "module_state.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::var_catalog {
using namespace detail;

namespace {

// A record that answers for `key` and `levtype` with the fields of `match`.
py::object resolved_record(const py::object& match, const py::object& key,
                           const py::object& levtype) {
    // The new record takes its id and level type from the request and the rest from the match,
    // which is left unchanged. A match stored for another level type can thus answer for the one
    // asked for.
    return own_global("VariableDefinition")(
        py::arg("var_id") = key, py::arg("display_name") = match.attr("display_name"),
        py::arg("grib_param") = match.attr("grib_param"),
        py::arg("netcdf_name") = match.attr("netcdf_name"), py::arg("unit") = match.attr("unit"),
        py::arg("levtype") = levtype, py::arg("source_type") = match.attr("source_type"),
        py::arg("data_source") = match.attr("data_source"),
        py::arg("long_description") = match.attr("long_description"));
}

// Expects a lower-cased word.
bool is_level_word(const std::string& word) {
    return word == "sfc" || word == "pl" || word == "ml";
}

}  // namespace

// Splits the input into level type and name. "PL: o3" gives ("pl", "o3"), "ml_o3" gives ("ml",
// "o3"), and "total_o3" with the default "sfc" gives ("sfc", "total_o3").
py::tuple VarCatalogManager::parse_user_input(const py::object& user_input,
                                              const py::object& levtype_default) {
    require_str(user_input, "user_input");
    require_str(levtype_default, "levtype_default");
    py::object textual = user_input.attr("strip")();
    if (contains(textual, py::str(":"))) {
        // Only the first colon splits, and whatever stands before it is taken as the level type
        // without a check.
        py::list parts = textual.attr("split")(":", 1);
        return py::make_tuple(str_lower(parts[0].attr("strip")()), parts[1].attr("strip")());
    }
    if (contains(textual, py::str("_"))) {
        py::list parts = textual.attr("split")("_", 1);
        py::object level = str_lower(parts[0]);
        // An underscore is common inside names, so it separates a level only after a known level
        // word; otherwise the whole text stays the name.
        if (is_level_word(py_str(level))) return py::make_tuple(level, parts[1]);
    }
    return py::make_tuple(str_lower(levtype_default), textual);
}

// Goes from the strictest match to the loosest: the full key, the bare name, then a scan that
// compares normalised names. Only the first returns the stored record; the others build a new one
// under the requested key.
py::object VarCatalogManager::find_by_name(const py::object& levtype, const py::object& name,
                                           const py::object& key) {
    // The key itself, as stored: the catalogue's own record.
    py::object hit = master_index.attr("get")(str_lower(key));
    if (!hit.is_none()) return hit;
    hit = master_index.attr("get")(str_lower(name));
    if (!hit.is_none()) return resolved_record(hit, key, levtype);
    py::object normalize = own_global("normalize_variable_name");
    py::object wanted = normalize(name);
    // ASCII names are normalised here, as param_tables does it, unless the
    // normaliser bound in this module has been replaced.
    const bool own_normaliser = normalize.is(original_normalizer());
    const std::string wanted_text = PyUnicode_Check(wanted.ptr()) ? py_str(wanted) : std::string();
    // The scan runs in index order and stops at the first equal name, so that order decides
    // between records whose names normalise alike.
    for (auto item : py::iter(py::list(master_index.attr("values")()))) {
        py::object record = py::reinterpret_borrow<py::object>(item);
        // A record is compared by its netcdf_name, and by its id only when that is empty.
        py::object candidate = record.attr("netcdf_name");
        if (!truthy(candidate)) candidate = record.attr("var_id");
        bool equal;
        // The C++ shortcut holds only for ASCII text and the unreplaced normaliser; all else goes
        // through the Python call, so a replacement takes effect here too.
        if (own_normaliser && PyUnicode_Check(candidate.ptr()) &&
            PyUnicode_IS_ASCII(candidate.ptr()) && PyUnicode_Check(wanted.ptr())) {
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(candidate.ptr(), &size);
            equal = normalized_ascii_name({data, static_cast<size_t>(size)}) == wanted_text;
        } else {
            equal = normalize(candidate).equal(wanted);
        }
        if (equal) return resolved_record(record, key, levtype);
    }
    return py::none();
}

py::object VarCatalogManager::resolve_variable_for_mars(const py::object& user_input,
                                                        const py::object& levtype_default) {
    require_str(user_input, "user_input");
    require_str(levtype_default, "levtype_default");
    py::tuple parsed = parse_user_input(user_input, levtype_default);
    py::object levtype = parsed[0], name = parsed[1];
    // For "pl:o3" the key is "pl_o3".
    py::object key = py::str(py_str(levtype) + "_" + py_str(name));

    py::object found = find_by_name(levtype, name, key);
    if (!found.is_none()) return found;

    // Model tables not loaded so far: load them all, then look the name up
    // again, so that a variable only a model table defines is found on the
    // first call, before its GRIB code is tried.
    size_t loaded_before = py::len(model_tables);
    // Loading may change the dicts, so the loop walks a copy of the registry's keys.
    for (auto item : py::list(table_registry))
        if (!contains(model_tables, item))
            load_table_by_key(py::reinterpret_borrow<py::object>(item));
    // With no table added the same search is not repeated.
    if (py::len(model_tables) != loaded_before) {
        found = find_by_name(levtype, name, key);
        if (!found.is_none()) return found;
    }

    // Both sides are brought to canonical form, so an input of "210.128" finds a record stored as
    // "210".
    const std::string wanted = canonical_grib_code(py_str(name));
    for (auto table : py::iter(py::list(model_tables.attr("values")()))) {
        for (auto item : py::iter(table.attr("variables"))) {
            py::object code = item.attr("grib_param");
            if (!truthy(code)) continue;
            if (!PyUnicode_Check(code.ptr()))
                raise_type_error("grib_param must be str, got " + type_name(code));
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(code.ptr(), &size);
            // A str that cannot be encoded as UTF-8, such as one with a lone surrogate, gives null
            // and a pending Python error.
            if (data == nullptr) throw py::error_already_set();
            if (canonical_grib_code({data, static_cast<size_t>(size)}) == wanted)
                return resolved_record(py::reinterpret_borrow<py::object>(item), key, levtype);
        }
    }
    // An unknown variable is reported as None with a warning, not as an exception.
    log::warning("Variable not found: " + py_str(user_input) + " (searched as " + py_str(levtype) +
                 ":" + py_str(name) + ")");
    return py::none();
}

}  // namespace plixa::var_catalog
