// The table-based variable mapping: one variable and one data type to the
// names, units, level type and coordinates under which the data hold it.
#include <string>

#include "catalogue.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::var_catalog {
using namespace detail;

namespace {

// The comparison is exact, so callers pass a lower-cased word.
bool one_of(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* candidate : words)
        if (word == candidate) return true;
    return false;
}

// Each call builds a new dict, so editing the coordinates of one result leaves those of another
// alone.
py::dict coords(const char* time, const char* lat, const char* lon, const char* lev) {
    py::dict result;
    result["time"] = time;
    result["lat"] = lat;
    result["lon"] = lon;
    result["lev"] = lev;
    return result;
}

// The three sets are not interchangeable. Model types get model_coords, an observation record
// without coordinates of its own gets obs_default_coords with its level name left open, and
// plain_coords with the short "lat" and "lon" serves variables that were not taken from any
// record.
py::dict model_coords() { return coords("time", "latitude", "longitude", "plev"); }
py::dict obs_default_coords() { return coords("time", "latitude", "longitude", "unknown"); }
py::dict plain_coords() { return coords("time", "lat", "lon", "plev"); }

// The answer to a lookup without a variable has fewer keys than full_form: "unit_model",
// "unit_obs", "obs_var" and "unit_to" are absent, so a reader must not index them blindly.
py::dict coordinate_only(py::object coordinates) {
    py::dict result;
    result["mapped_name"] = py::none();
    result["variable"] = py::none();
    result["unit"] = "unknown";
    result["levels"] = "unknown";
    result["coords"] = coordinates;
    return result;
}

// All nine arguments have the same type, so the compiler cannot notice two of them swapped; check
// the order at each call. "unit" is the unit the result is to be shown in, while "unit_model" and
// "unit_obs" keep what the tables say.
py::dict full_form(const py::object& mapped_name, const py::object& variable,
                   const py::object& unit, const py::object& unit_model, const py::object& unit_obs,
                   const py::object& obs_var, const py::object& unit_to, const py::object& levels,
                   const py::object& coordinates) {
    py::dict result;
    result["mapped_name"] = mapped_name;
    result["variable"] = variable;
    result["unit"] = unit;
    result["unit_model"] = unit_model;
    result["unit_obs"] = unit_obs;
    result["obs_var"] = obs_var;
    result["unit_to"] = unit_to;
    result["levels"] = levels;
    result["coords"] = coordinates;
    return result;
}

// A region hint names an observation table by its whole name, or by the
// name's part before its first "_" or "-": "ebas" selects "ebas" and
// "ebas_daily", while a region code such as "IR" never selects "airbase".
bool region_names_table(const std::string& region, const std::string& table_name) {
    if (region == table_name) return true;
    size_t cut = table_name.find_first_of("_-");
    return cut != std::string::npos && region == table_name.substr(0, cut);
}

// An empty text becomes None as well, not only a missing value.
py::object value_or_none(const py::object& value) {
    return truthy(value) ? value : py::object(py::none());
}

// What one lookup asks for: the variable's name roles (a specification
// "user|model|obs|unit_to" names each, a plain name all of them) and the
// data type.
struct MappingRequest {
    // These start as null handles, not as None, and must be set before use; mapping_request fills
    // all three first.
    py::object user_var, model_var, obs_var;
    // None means that no target unit was asked for, and the table's own unit is then reported.
    py::object unit_to = py::none();
    bool explicit_spec = false;
    std::string data_type_text;  // the data type as given, for the messages
    std::string type_key;        // lower-cased
    bool debug = false;          // debug lines are built only when someone will see them
};

MappingRequest mapping_request(VarCatalogManager& catalogue, const py::object& variable,
                               const std::string& data_type_text, const std::string& type_key,
                               bool debug) {
    MappingRequest request;
    // A plain name plays all three roles. A specification overwrites them below.
    request.user_var = request.model_var = request.obs_var = variable;
    request.explicit_spec = py_str(variable).find('|') != std::string::npos;
    if (request.explicit_spec) {
        // The entries are read by key, so the parsed dict must hold all four of them; a missing
        // one raises KeyError.
        py::dict spec = catalogue.parse_variable_spec(variable);
        request.user_var = spec["user_var"];
        request.model_var = spec["model_var"];
        request.obs_var = spec["obs_var"];
        request.unit_to = spec["unit_to"];
    }
    request.data_type_text = data_type_text;
    request.type_key = type_key;
    request.debug = debug;
    return request;
}

// Without a variable: the coordinate mapping of a model data type, or of
// an observation table's first record; None when neither applies.
py::object coordinate_mapping(VarCatalogManager& catalogue, const std::string& type_key) {
    // Model types are answered before any table is looked at, so they need nothing loaded.
    if (one_of(type_key,
               {"mod", "model", "ifs", "ifs-compo", "ifs-compo-hamm7", "ifs-compo-aer", "aifs"}))
        return coordinate_only(model_coords());
    py::str key(type_key);
    // Only tables already in memory count here; this path does not load one on demand.
    if (contains(catalogue.obs_tables, key)) {
        py::object records = catalogue.obs_tables[key].attr("variables");
        // The first record speaks for the whole table. An empty table yields None, and
        // get_var_catalog then carries on with the ordinary lookup under the empty name.
        if (py::len(records) > 0) {
            py::object first = records[py::int_(0)];
            py::object coordinates = first.attr("coordinates");
            return coordinate_only(truthy(coordinates) ? coordinates
                                                       : py::object(obs_default_coords()));
        }
    }
    return py::none();
}

// The model variable's record in the model's table, else in that table's
// fallback; `record` stays empty when neither holds it (logged).
struct ModelRecord {
    // A null handle marks "not found", and model_mapping tests for exactly that. Never store None
    // here, since a handle to None passes the test.
    py::object record;
    py::object unit = py::str("unknown");
    py::object table_key;  // the model's table, whichever table held the record
};

// Searches the model's own table, then at most one fallback: a fallback named for the fallback
// table itself is not followed. Each failure returns the record empty and the unit "unknown"
// rather than raising.
ModelRecord model_record(VarCatalogManager& catalogue, const MappingRequest& request,
                         const py::object& model_name) {
    ModelRecord found;
    const py::object& model_var = request.model_var;
    // The record found in a model table (the fallback's with " (fallback)").
    auto take_model_record = [&](const py::object& record, const py::object& key,
                                 const char* note) {
        found.record = record;
        found.unit = record.attr("unit");
        // Both sets are read later by export_metadata_json. The key added is that of the table
        // which held the record, so a fallback hit lists the fallback as the source, while
        // found.table_key stays the model's own.
        catalogue.used_variables.attr("add")(record.attr("var_id"));
        catalogue.loaded_model_tables.attr("add")(key);
        log::info("Model variable: " + py_str(model_var) + " [" + py_str(found.unit) + "] from " +
                  py_str(key) + note);
    };
    const py::object table_key = catalogue.get_model_table_name(model_name);
    // Set before the load, so the key is known to the caller even when loading fails.
    found.table_key = table_key;
    py::object table = catalogue.load_table_by_key(table_key);
    if (table.is_none()) {
        log::error("Failed to load model table for key '" + py_str(table_key) + "'");
        return found;
    }
    py::object record = table.attr("get_by_name")(model_var);
    if (!record.is_none()) {
        take_model_record(record, table_key, "");
        return found;
    }
    py::object fallback = py::none();
    // A table may be loadable without being registered; it then counts as having no fallback.
    if (contains(catalogue.table_registry, table_key)) {
        py::object entry = catalogue.table_registry[table_key];
        fallback = entry.attr("get")("fallback");
    }
    if (!truthy(fallback)) {
        log::warning("Variable '" + py_str(model_var) + "' not found in " + py_str(table_key) +
                     " (no fallback defined)");
        return found;
    }
    if (request.debug)
        log::debug("Variable '" + py_str(model_var) + "' not found in " + py_str(table_key) +
                   " table, trying fallback '" + py_str(fallback) + "'");
    py::object fallback_table = catalogue.load_table_by_key(fallback);
    if (fallback_table.is_none()) return found;
    py::object fb_record = fallback_table.attr("get_by_name")(model_var);
    if (!fb_record.is_none()) {
        take_model_record(fb_record, fallback, " (fallback)");
    } else {
        log::warning("Variable '" + py_str(model_var) + "' not found in " + py_str(table_key) +
                     " or fallback " + py_str(fallback));
    }
    return found;
}

// The observation unit of a model variable, from the observation tables
// the region hint names; None when no table of them holds the variable.
py::object observation_unit(VarCatalogManager& catalogue, const MappingRequest& request,
                            const py::object& region) {
    const py::object& obs_var = request.obs_var;
    py::object obs_unit = py::none();
    // Only the region is lower-cased; table names are compared as they are stored.
    const std::string region_key = py_str(str_lower(region));
    // Walks a copy of the items, so the loop does not depend on the dict staying unchanged while
    // Python methods run. Only tables already loaded are asked.
    for (auto item : py::iter(py::list(catalogue.obs_tables.attr("items")()))) {
        py::object name = item[py::int_(0)];
        if (!PyUnicode_Check(name.ptr()) || !region_names_table(region_key, py_str(name))) continue;
        py::object record = item[py::int_(1)].attr("get_by_name")(obs_var);
        if (!record.is_none()) {
            obs_unit = record.attr("unit");
            if (request.debug)
                log::debug("Found obs variable '" + py_str(obs_var) + "' in " + py_str(name) +
                           " table: unit = " + py_str(obs_unit));
            // The first table that holds the variable decides, in the dict's order, even if its
            // unit is empty.
            break;
        }
    }
    if (!truthy(obs_unit))
        if (request.debug)
            log::debug("Could not find obs variable '" + py_str(obs_var) +
                       "' in obs tables, unit unknown");
    return obs_unit;
}

// The mapping of a model data type: the model table's unit and level type,
// the observation unit where a region names the tables to ask.
py::dict model_mapping(VarCatalogManager& catalogue, const MappingRequest& request,
                       const py::object& region, const py::object& model_name) {
    // Without a model name the defaults stand: no record, unit "unknown".
    ModelRecord found;
    if (truthy(model_name)) found = model_record(catalogue, request, model_name);

    py::object obs_unit = py::none();
    py::object result_obs_var = py::none();
    // With an observation name and a region the unit is looked up. With a name but no region the
    // name is still reported and its unit stays None. Without a name both stay None.
    if (truthy(request.obs_var) && region.is_none() == false && truthy(region)) {
        result_obs_var = request.obs_var;
        obs_unit = observation_unit(catalogue, request, region);
    } else if (truthy(request.obs_var)) {
        result_obs_var = request.obs_var;
        if (request.debug)
            log::debug("Obs variable specified but no region provided, cannot look up obs unit");
    }

    py::object levels = py::str("unknown");
    // The order matters: the null handles of a lookup that never ran must be ruled out before they
    // are used. A record from the fallback also supplies its level type here, provided the model's
    // own table is loaded.
    if (truthy(model_name) && found.table_key &&
        contains(catalogue.model_tables, found.table_key) && found.record)
        levels = found.record.attr("levtype");
    const py::object& user_var = request.user_var;
    // A requested unit wins only in "unit". If "ppb" is asked for and the table says "kg kg**-1",
    // "unit" is "ppb" and "unit_model" stays "kg kg**-1". Both name fields carry the user's name,
    // not model_var, which served only for the search.
    py::dict result = full_form(
        user_var, user_var, truthy(request.unit_to) ? request.unit_to : found.unit, found.unit,
        obs_unit, value_or_none(result_obs_var), request.unit_to, levels, model_coords());
    if (found.unit.equal(py::str("unknown")))
        if (request.debug)
            log::debug("Model data type '" + request.data_type_text +
                       "' - using fallback (no model_name or table not found)");
    return result;
}

// The observation table of a data type ("ebas..." and "airbase..." their
// network's, spaces as "_"), loaded on demand: the key that holds it.
py::object observation_table_key(VarCatalogManager& catalogue, const std::string& table_type) {
    std::string table_name = table_type;
    // "my table" is looked up as "my_table".
    for (char& c : table_name)
        if (c == ' ') c = '_';
    py::str name_key(table_name);
    // This key is returned even when nothing could be loaded, so the caller has to check that
    // obs_tables holds it.
    py::object table_key = name_key;
    if (!contains(catalogue.obs_tables, name_key)) {
        py::object loaded = catalogue.load_obs_table_on_demand(name_key);
        // The on-demand load keeps a GHOST table under one name whichever
        // spelling asked for it; find the entry that holds what it returned.
        if (!loaded.is_none() && !contains(catalogue.obs_tables, name_key)) {
            // The match is by object identity, not by name, because the stored name may differ
            // from the one asked for.
            for (auto item : py::iter(py::list(catalogue.obs_tables.attr("items")())))
                if (py::object(item[py::int_(1)]).is(loaded)) table_key = item[py::int_(0)];
        }
    }
    return table_key;
}

// The observation variable's record in its table: by name, by its
// lower-cased name, else the first varname match; None when none holds it.
py::object observation_record(const py::object& table, const MappingRequest& request) {
    const py::object& obs_var = request.obs_var;
    // The spelling as given goes first, so a table whose names differ only in case can still tell
    // them apart.
    py::object record = table.attr("get_by_name")(obs_var);
    if (record.is_none()) record = table.attr("get_by_name")(str_lower(obs_var));
    if (record.is_none()) {
        if (request.debug)
            log::debug("Variable '" + py_str(obs_var) +
                       "' not found by name, trying varname search");
        py::object matches = table.attr("search_by_varname")(obs_var);
        if (py::len(matches) > 0) {
            // Several records may share a varname; the first one in the search result is taken.
            record = matches[py::int_(0)];
            if (request.debug)
                log::debug("Found variable '" + py_str(obs_var) +
                           "' via varname search: " + py_str(record.attr("var_id")));
        }
    }
    return record;
}

// The mapping of an observation data type from its table; None when the
// table or the variable is missing (logged), for the last resort.
py::object observation_mapping(VarCatalogManager& catalogue, const MappingRequest& request) {
    // Types that merely begin with a network's name share its table: "ebas_daily" is looked up as
    // "ebas". Messages still show the data type as it was given.
    std::string table_type = request.type_key;
    if (table_type.rfind("ebas", 0) == 0)
        table_type = "ebas";
    else if (table_type.rfind("airbase", 0) == 0)
        table_type = "airbase";
    py::object table_key = observation_table_key(catalogue, table_type);
    if (!contains(catalogue.obs_tables, table_key)) {
        // The files in the directory are listed, not the loaded tables, so the message shows what
        // could be asked for. It lists nothing when the directory is absent.
        py::list available;
        if (path_is_present(catalogue.obs_dir))
            for (auto file : glob_paths(catalogue.obs_dir, "*.csv"))
                available.append(file.attr("stem"));
        log::write(
            names_no_network(request.data_type_text) ? log::DEBUG : log::WARNING,
            "Variable mapping: data_type '" + request.data_type_text +
                "' not found. Available obs tables: " + py::repr(available).cast<std::string>());
        return py::none();
    }
    py::object table = catalogue.obs_tables[table_key];
    py::object records = table.attr("variables");
    // The set makes the message appear once per table, not once per lookup, and also supplies the
    // observation sources of the metadata export. It is separate from obs_tables, which may hold
    // tables no lookup has used yet.
    if (!contains(catalogue.loaded_obs_tables, table_key)) {
        log::info("Using observation table: " + py_str(table_key) + " (" +
                  std::to_string(py::len(records)) + " variables)");
        catalogue.loaded_obs_tables.attr("add")(table_key);
    }
    const py::object &user_var = request.user_var, &obs_var = request.obs_var;
    if (truthy(obs_var)) {
        std::string obs_lower = py_str(str_lower(obs_var));
        // Vertical coordinates are answered before the search, so they cause neither a "not found"
        // warning nor an entry in used_variables. The user's name is kept and the unit stays
        // "unknown".
        if (one_of(obs_lower, {"plev", "mlev", "lev", "level", "isobaricinhpa", "isobaricinpa",
                               "hybrid", "hybridlayer"})) {
            if (request.debug)
                log::debug("Skipping coordinate lookup for '" + py_str(obs_var) +
                           "' in observation table (model-only coordinate)");
            return full_form(user_var, user_var, py::str("unknown"), py::none(), py::none(),
                             obs_var, request.unit_to, py::str("unknown"), plain_coords());
        }
    }
    // Affects the debug line only; both kinds are searched the same way.
    const char* match_type = request.explicit_spec ? "explicit" : "auto";
    if (request.debug)
        log::debug("Searching for obs variable '" + py_str(obs_var) +
                   "' (match type: " + match_type + ") in " + table_type + " table with " +
                   std::to_string(py::len(records)) + " variables");
    py::object record = observation_record(table, request);
    if (!record.is_none()) {
        py::object var_id = record.attr("var_id");
        py::object unit = record.attr("unit");
        // Marks the table's id, not the user's spelling, because the metadata export looks names
        // up again in the master index.
        catalogue.used_variables.attr("add")(var_id);
        py::object native = record.attr("native_name");
        // The native name is the one reported as held in the data; a record without one falls back
        // to its id.
        py::object mapped = truthy(native) ? native : var_id;
        if (request.explicit_spec)
            log::info("Obs variable: " + py_str(user_var) + " -> " + py_str(var_id) +
                      " (explicit) -> '" + py_str(mapped) + "' (" + request.data_type_text +
                      ") [unit: " + py_str(unit) + "]");
        else
            log::info("Obs variable: " + py_str(user_var) + " -> '" + py_str(mapped) + "' (" +
                      request.data_type_text + ") [unit: " + py_str(unit) + "]");
        py::object coordinates = record.attr("coordinates");
        // Unlike the model path, "variable" and "obs_var" carry the id from the table, so a match
        // by lower-cased name or by varname shows what was really found. "unit_model" is None
        // because no model table was asked.
        return full_form(user_var, var_id, truthy(request.unit_to) ? request.unit_to : unit,
                         py::none(), unit, var_id, request.unit_to, py::str("unknown"),
                         truthy(coordinates) ? coordinates : py::object(obs_default_coords()));
    }
    log::warning("Variable mapping: '" + py_str(obs_var) + "' not found in " + table_type +
                 " table (searched " + std::to_string(py::len(records)) + " variables)");
    py::list first_ids;
    size_t shown = 0;
    for (auto item : py::iter(records)) {
        // Ten ids at most: on the eleventh record the test sees 10 and stops before adding it.
        if (shown++ == 10) break;
        first_ids.append(item.attr("var_id"));
    }
    if (request.debug)
        log::debug("Available variables in " + table_type + ": " +
                   py::repr(first_ids).cast<std::string>());
    return py::none();
}

// The last resort: the variable's name unchanged, its unit unknown.
py::dict fallback_mapping(const MappingRequest& request) {
    // The level drops to debug under the same test as for a missing table in observation_mapping,
    // so the two messages about one data type are equally loud.
    log::write(names_no_network(request.data_type_text) ? log::DEBUG : log::WARNING,
               "Using fallback mapping for '" + py_str(request.user_var) + "' (" +
                   request.data_type_text + "): assuming variable name unchanged [unit: unknown]");
    // Has the same keys as a successful mapping, so callers need no special case; "unit" is
    // "unknown" even if a target unit was asked for, which is then found in "unit_to" alone.
    return full_form(request.user_var, request.user_var, py::str("unknown"), py::none(), py::none(),
                     request.obs_var, request.unit_to, py::str("unknown"), plain_coords());
}

}  // namespace

// Checks the arguments, tries the coordinate answer if the variable is empty, then takes the model
// or the observation path. The observation path reports a miss as None and ends in
// fallback_mapping, so a lookup that finds nothing still returns a dict.
py::dict VarCatalogManager::get_var_catalog(const py::object& variable, const py::object& data_type,
                                            const py::object& region,
                                            const py::object& model_name) {
    require_str(variable, "variable");
    require_str(data_type, "data_type");
    require_str_or_none(region, "region");
    require_str_or_none(model_name, "model_name");
    const std::string data_type_text = py_str(data_type);
    // Read once and passed along, so one lookup logs consistently and skips building debug texts
    // nobody will see.
    const bool debug = log::enabled(log::DEBUG);

    if (py::len(variable) == 0) {
        if (debug)
            log::debug("get_var_catalog called without variable parameter for data_type '" +
                       data_type_text + "'");
        py::object coordinates = coordinate_mapping(*this, py_str(str_lower(data_type)));
        // With no coordinates to give, an empty variable goes on through the normal lookup below.
        if (!coordinates.is_none()) return coordinates;
    }

    const MappingRequest request =
        mapping_request(*this, variable, data_type_text, py_str(str_lower(data_type)), debug);
    // Only these four keys take the model path; any other data type is looked up in the
    // observation tables.
    if (one_of(request.type_key, {"mod", "model", "mod_tavg", "mod_ver0d"}))
        return model_mapping(*this, request, region, model_name);
    py::object mapping = observation_mapping(*this, request);
    if (!mapping.is_none()) return mapping;
    return fallback_mapping(request);
}

}  // namespace plixa::var_catalog
