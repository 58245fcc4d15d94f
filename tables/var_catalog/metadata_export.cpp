// The metadata of the variables a run used, as one JSON document.
#include "catalogue.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"

namespace plixa::var_catalog {
using namespace detail;

namespace {

// Gives the recorded names, whose own order is not to be relied on, a stable order in a new list.
py::list sorted_list(const py::object& values) {
    return cached_module("builtins").attr("sorted")(values);
}

}  // namespace

// Chooses the names, builds the whole document in memory, then writes it. Type errors in the
// arguments are raised before any file is touched.
void VarCatalogManager::export_metadata_json(const py::object& output_path,
                                             const py::object& variables,
                                             const py::object& only_used) {
    if (!variables.is_none() && !PyList_Check(variables.ptr()))
        raise_type_error("variables must be list or None, got " + type_name(variables));

    // 1. The names to export. Recorded names are written sorted, so that
    // identical runs give identical files.
    py::list names;
    // An empty list means the same as None, not an empty export.
    if (variables.is_none() || py::len(variables) == 0) {
        // If only used variables are wanted but none has been recorded, the whole index is
        // exported.
        if (truthy(only_used) && py::len(used_variables) > 0)
            names = sorted_list(used_variables);
        else
            names = py::list(master_index);
    } else {
        // A copy in the caller's order; unlike the recorded names it is not sorted.
        names = py::list(variables);
        for (size_t i = 0; i < names.size(); ++i)
            if (!PyUnicode_Check(names[i].ptr()))
                raise_type_error("variables[" + std::to_string(i) + "] must be str, got " +
                                 type_name(names[i]));
    }

    // 2. The document.
    py::dict document;
    document["plixa_version"] = import_now("plixa.py.version").attr("PLIXA_VERSION");
    document["total_variables_in_database"] = py::len(master_index);
    // Counts the names chosen above, including those the loop below skips because the index lacks
    // them.
    document["variables_used_in_analysis"] = names.size();
    py::list model_sources = sorted_list(loaded_model_tables);
    py::list obs_sources = sorted_list(loaded_obs_tables);
    document["model_sources"] = model_sources;
    document["obs_sources_loaded"] = obs_sources;
    py::dict exported;
    // The document refers to this same dict, so entries added in the loop appear in it.
    document["variables"] = exported;

    log::debug("Exporting " + std::to_string(names.size()) + " variables to JSON");
    for (auto name : names) {
        // Looked up in lower case but exported under the spelling given.
        py::object record = master_index.attr("get")(str_lower(name));
        if (record.is_none()) {
            log::warning("Variable '" + py_str(name) +
                         "' marked as used but not found in master index");
            continue;
        }
        exported[name] = record.attr("to_dict")();
    }

    // 5. The file.
    py::object path = output_path;
    // path starts as the raw argument and is converted inside the guard, so the failure message
    // can name the target even if the conversion itself fails.
    guarded(
        [&] {
            path = as_path(output_path);
            log::debug("Writing JSON to: " + py_str(path));
            path.attr("parent").attr("mkdir")(py::arg("parents") = true,
                                              py::arg("exist_ok") = true);
            // Serialised before any file is opened, so a value JSON cannot express fails without
            // leaving output. ensure_ascii escapes other characters, which the "ascii" encoding
            // below relies on.
            py::str content = cached_attr("json", "dumps")(document, py::arg("indent") = 2,
                                                           py::arg("ensure_ascii") = true);
            // Written beside the target and renamed into place: no reader
            // ever sees a partial document, and a failed export keeps the
            // previous file.
            write_replacing(py_str(path), [&](const std::string& temporary) {
                py::object file =
                    cached_attr("builtins", "open")(temporary, "w", py::arg("encoding") = "ascii");
                // The file is closed even if the write raises, and before write_replacing gets
                // control back, so buffered text is flushed by then.
                run_finally([&] { file.attr("write")(content); }, [&] { file.attr("close")(); });
            });
            log::info("Exported variable metadata to " + py_str(path));
            log::info("  Variables in analysis: " + std::to_string(names.size()) + " (out of " +
                      std::to_string(py::len(master_index)) + " total in database)");
            std::string tables;
            for (auto table : obs_sources) tables += (tables.empty() ? "" : ", ") + py_str(table);
            log::info("  Obs tables loaded: " + (tables.empty() ? std::string("none") : tables));
        },
        [&](const Failure& failure) {
            // Logged here for the record, then raised again: the caller still sees the failure.
            log::error("Failed to write JSON to " + py_str(path) + ": " + failure.message());
            log::error(format_traceback(failure.value));
            reraise(failure);
        });
}

}  // namespace plixa::var_catalog
