// Model tables by registry key with their fallback chains, the observation
// network tables, the master index and the GHOST check.
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "plixa/core/abandoned.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/locks.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::var_catalog {
using namespace detail;

namespace {

// Loads model and observation tables on first use and enters their records in one master index,
// keyed by lowercased var_id. A model table is read together with its fallback chain, and the
// chain is indexed only after all of it is read; observation tables come either in one pass over a
// directory or singly by name. Both ways share load_lock_ and test again for a loaded table once
// they hold it. After new tables are indexed the configuration overrides are applied again, since
// indexing may have added or replaced records. Most failures to read a table are logged and give
// None or leave the table out.
std::string count_of(const py::object& table) {
    return std::to_string(py::len(table.attr("variables")));
}

// Network name of a table file found by the observation pass: the stem with
// "_variables" removed, and "ghost_..." written "ghost-...".
std::string network_name_of(const py::object& path) {
    // For example "ghost_ebas_variables.csv" has the stem "ghost_ebas_variables", which becomes
    // "ghost_ebas" and then "ghost-ebas".
    std::string stem = py_str(path.attr("stem"));
    const std::string marker = "_variables";
    // Each search resumes where the marker was cut out, so text joined by the cut is not matched
    // from before that point.
    for (size_t at = stem.find(marker); at != std::string::npos; at = stem.find(marker, at))
        stem.erase(at, marker.size());
    if (stem.rfind("ghost_", 0) == 0) stem[5] = '-';
    return stem;
}

// The name under which a GHOST table is kept: "ghost_ebas" is "ghost-ebas".
std::string canonical_obs_name(std::string name) {
    // Only the underscore at index 5, right after "ghost", changes; later ones stay, so
    // "ghost_a_b" becomes "ghost-a_b".
    if (name.rfind("ghost_", 0) == 0) name[5] = '-';
    return name;
}

}  // namespace

// True for a blank data type and for one starting with "collocated_" in any letter case. The
// on-demand loader uses it to log a missing file for such names at debug level instead of as a
// warning.
bool names_no_network(const std::string& data_type) {
    return strip(data_type).empty() || starts_with(py_lower(data_type), "collocated_");
}

namespace {

// The name becomes part of a file name under obs_dir, so separators of both platforms, ".." and an
// embedded NUL are refused before any path is built.
bool names_a_path(const std::string& name) {
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos || name.find('\0') != std::string::npos;
}

std::string replace_all(std::string textual, char from, char to) {
    for (char& c : textual)
        if (c == from) c = to;
    return textual;
}

}  // namespace

// Returns the table for a registry key, or None if it cannot be had. Reading and indexing are
// separate steps: load_one_table collects the new tables in pending, and the loop below enters
// them in the master index.
py::object VarCatalogManager::load_table_by_key(const py::object& table_key) {
    require_str(table_key, "table_key");
    // A quick way out without the lock; load_one_table repeats the test under it, for a thread
    // that waited while another loaded the same table.
    if (contains(model_tables, table_key)) {
        log::debug("Table '" + py_str(table_key) + "' already loaded");
        return model_tables[table_key];
    }
    std::vector<PendingIndex> pending;
    py::object result;
    {
        // The whole chain loads under one lock, so two threads' first uses
        // never both read a table and index records of the one discarded.
        PythonLockGuard scope(load_lock_);
        result = load_one_table(table_key, pending);
        // Indexed primary-last, so that along a chain a -> b -> c the record
        // of the table asked for wins over those of its fallbacks, and a
        // table with a fallback still overrides what other sources indexed.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            bool ok = guarded(
                [&] {
                    // For a -> b -> c pending holds a, b, c with priorities true, true, false.
                    // Walking backwards, c fills only free names, then b replaces them where it
                    // has its own record, then a does the same.
                    index_table(it->table, it->priority);
                    return true;
                },
                [&](const Failure& failure) {
                    log::error("Failed to load table '" + py_str(it->key) + "' from " +
                               py_str(it->path) + ": " + failure.message());
                    log::error(format_traceback(failure.value));
                    return false;
                });
            // Only a failure of the requested table changes the answer; if a fallback cannot be
            // indexed, the table asked for is still returned.
            if (!ok && it->key.equal(table_key)) result = py::none();
        }
        // Needed only when something was read; with an empty list the index has not changed.
        if (!pending.empty()) apply_config_overrides();
    }
    return result;
}

// Reads one table and then, by recursion, its fallback, appending each newly read table to
// pending. The caller must hold load_lock_ and index the list afterwards, since nothing is entered
// in the master index here.
py::object VarCatalogManager::load_one_table(const py::object& key,
                                             std::vector<PendingIndex>& pending) {
    if (contains(model_tables, key)) {
        log::debug("Table '" + py_str(key) + "' already loaded");
        return model_tables[key];
    }
    if (!contains(table_registry, key)) {
        log::warning("Table key '" + py_str(key) + "' not found in registry");
        return py::none();
    }
    py::object entry = table_registry[key];
    // An absolute "file" is used unchanged, as the path join gives it.
    py::object path = model_dir.attr("__truediv__")(entry[py::str("file")]);
    py::object class_name = entry[py::str("class")];
    if (!path_is_present(path)) {
        log::warning("Table file not found: " + py_str(path));
        return py::none();
    }
    return guarded(
        [&]() -> py::object {
            static const char* const known[] = {"IFSParameterTable", "IFSCompoHAMM7Table",
                                                "IFSCompoAERTable"};
            // Stays empty unless the registry's class name is one of the three known ones, so no
            // other global of the module can be called as a table class.
            py::object table_class;
            for (const char* name : known)
                if (PyUnicode_Check(class_name.ptr()) && py_str(class_name) == name)
                    table_class = own_global(name);
            if (!table_class) {
                log::error("Unknown table class: " + py_str(class_name));
                return py::none();
            }
            py::object table = table_class(path);
            // Stored before the fallback is followed, so a chain that leads back to this key finds
            // it loaded and ends instead of recursing forever.
            model_tables[key] = table;
            py::object fallback = entry[py::str("fallback")];
            // Must come before the recursive call: the caller relies on the primary standing ahead
            // of its fallbacks. A table with a fallback gets priority, the last one of a chain
            // does not.
            pending.push_back({key, path, table, !fallback.is_none()});
            log::debug("Loaded " + py_str(key) + ": " + count_of(table) + " variables from " +
                       py_str(entry[py::str("file")]));
            if (!fallback.is_none()) {
                log::debug("Table '" + py_str(key) + "' has fallback: '" + py_str(fallback) + "'");
                require_str(fallback, "table_key");
                // The result is not used. A missing fallback file gives None there, and this table
                // is still returned; a fallback loaded earlier is not added to pending again.
                load_one_table(fallback, pending);
            }
            return table;
        },
        [&](const Failure& failure) -> py::object {
            log::error("Failed to load table '" + py_str(key) + "' from " + py_str(path) + ": " +
                       failure.message());
            log::error(format_traceback(failure.value));
            return py::none();
        });
}

// Reads each "*_variables.csv" of the directory once. The flag is tested before the lock to keep
// later calls cheap, and again under it because another thread may have finished the pass in
// between.
void VarCatalogManager::load_obs_tables(const py::object& dir) {
    if (obs_tables_fully_loaded()) return;
    PythonLockGuard scope(load_lock_);
    if (obs_tables_fully_loaded()) return;
    // Sorted because the first table to index a name keeps it: the directory's own listing order
    // would otherwise decide which network's record wins.
    py::list files = cached_module("builtins").attr("sorted")(glob_paths(dir, "*_variables.csv"));
    // The flag stays unset here, so a later call looks again and finds files added since.
    if (files.empty()) {
        log::warning("No observation variable tables found in " + py_str(dir));
        return;
    }
    py::object table_class = own_global("ObservationTable");
    bool loaded_any = false;
    for (auto file : files) {
        py::object path = py::reinterpret_borrow<py::object>(file);
        std::string name = network_name_of(path);
        py::str key = str_from_utf8(name);
        // A table already loaded on demand under this name is the same file:
        // reading it again would leave the first object's records indexed.
        if (contains(obs_tables, key)) continue;
        // Guarded file by file, so one unreadable table costs a warning and the others still load.
        guarded(
            [&] {
                py::object table = table_class(path, key);
                obs_tables[key] = table;
                index_table(table, false);
                loaded_any = true;
                log::debug("Loaded " + count_of(table) + " variables from " + name + " obs table");
            },
            [&](const Failure& failure) {
                log::warning("Failed to load " + name + " obs table from " +
                             py_str(path.attr("name")) + ": " + failure.message());
            });
    }
    // Set even if some files failed, so this pass does not try them again; the on-demand loader
    // does not consult the flag.
    obs_tables_fully_loaded_ = py::bool_(true);
    if (loaded_any) apply_config_overrides();
}

// Finds and loads a single network table by a name as a user may write it. "GHOST EBAS" becomes
// "ghost_ebas" for the file search and is kept as "ghost-ebas", the same key the directory pass
// would give it.
py::object VarCatalogManager::load_obs_table_on_demand(const py::object& table_name) {
    require_str(table_name, "table_name");
    std::string requested = py_str(table_name);
    std::string normalised = replace_all(py_str(str_lower(table_name)), ' ', '_');
    if (names_a_path(normalised)) {
        log::warning("Refusing obs table name '" + requested +
                     "': a table name must not hold a path separator or '..'");
        return py::none();
    }
    py::str canonical = str_from_utf8(canonical_obs_name(normalised));
    py::str normalised_key = str_from_utf8(normalised);
    if (contains(obs_tables, canonical)) return obs_tables[canonical];
    if (contains(obs_tables, normalised_key)) return obs_tables[normalised_key];
    if (!path_is_present(obs_dir)) return py::none();

    PythonLockGuard scope(load_lock_);
    // Repeated under the lock, since another thread may have loaded the table while this one
    // waited; a second copy would leave the index holding records of the first.
    if (contains(obs_tables, canonical)) return obs_tables[canonical];
    if (contains(obs_tables, normalised_key)) return obs_tables[normalised_key];
    std::string hyphenated = replace_all(normalised, '_', '-');
    // Tried in this order, and the first existing file wins. For "ghost_ebas" that is
    // ghost_ebas_variables.csv, ghost_ebas.csv, ghost-ebas_variables.csv, ghost-ebas.csv.
    std::vector<std::string> candidates = {normalised + "_variables.csv", normalised + ".csv",
                                           hyphenated + "_variables.csv", hyphenated + ".csv"};
    py::object path;
    for (const auto& candidate : candidates) {
        py::object option = obs_dir.attr("joinpath")(str_from_utf8(candidate));
        if (path_is_present(option)) {
            path = option;
            break;
        }
    }
    if (!path) {
        log::write(names_no_network(requested) ? log::DEBUG : log::WARNING,
                   "Could not find obs table file for '" + requested +
                       "' (tried patterns: " + list_repr(candidates) + ")");
        return py::none();
    }
    return guarded(
        [&]() -> py::object {
            py::object table = own_global("ObservationTable")(path, canonical);
            obs_tables[canonical] = table;
            // Notes the tables loaded singly; the directory pass does not add its own to this set.
            loaded_obs_tables.attr("add")(canonical);
            index_table(table, false);
            log::debug("Loaded " + count_of(table) + " variables from " + py_str(canonical) +
                       " obs table");
            apply_config_overrides();
            return table;
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Failed to load obs table " + requested + " from " + py_str(path) + ": " +
                         failure.message());
            return py::none();
        });
}

// Enters a table's records in the master index. With priority a record replaces what is there;
// without it only free names are filled. So for a var_id repeated within one table, the last
// record wins with priority and the first without.
void VarCatalogManager::index_table(const py::object& table, bool priority) {
    py::object records = table.attr("variables");
    PyObject* index = master_index.ptr();
    // An exact dict is asked directly through the C API, which avoids a general lookup for each
    // record; any other kind of mapping goes through contains().
    bool plain_dict = PyDict_CheckExact(index);
    for (auto item : py::iter(records)) {
        py::object record = py::reinterpret_borrow<py::object>(item);
        py::object key = str_lower(record.attr("var_id"));
        bool present =
            plain_dict ? PyDict_Contains(index, key.ptr()) == 1 : contains(master_index, key);
        if (priority || !present) {
            master_index[key] = record;
            // Updated together with the index entry, so the noted owner stays the table whose
            // record is in force.
            remember_owner(key, record, table);
        }
    }
}

void VarCatalogManager::ensure_ghost_tables(const py::object& dir) {
    // Generated when none are there, or again when an integration was killed
    // before every table was in place.
    if (py::len(glob_paths(dir, "ghost_*.csv")) > 0 &&
        py::len(entries_of_gone_processes(dir, kGhostStagingPrefix)) == 0)
        return;
    // Every catalogue of a home without GHOST tables comes here, so the
    // attempt itself is a debug line; the integration warns when an install
    // exists and fails.
    log::debug("GHOST tables not found, attempting to generate from GHOST standards...");
    // The import of ghostkit is inside the guard too, so a failed import, like a failed
    // integration, is logged and the catalogue goes on without GHOST tables.
    guarded(
        [&] {
            py::object integrate =
                import_now("plixa.py.ghostkit").attr("integrate_ghost_with_plixa");
            if (truthy(integrate(plixa_home)))
                log::info("GHOST tables generated successfully");
            else
                log::debug("GHOST generation skipped (GHOST software not available)");
        },
        [&](const Failure& failure) {
            log::debug("Could not generate GHOST tables: " + failure.message());
        });
}

}  // namespace plixa::var_catalog
