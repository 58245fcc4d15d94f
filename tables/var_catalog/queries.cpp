// Discovery queries: the variables of one source, fuzzy and exact searches,
// and the loaded sources with their sizes.
#include "catalogue.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::var_catalog {
using namespace detail;

// Answers which variables a source holds, which records match a pattern and which tables are
// loaded. A lowercased source name is tried as a registry key first, then among the model tables,
// then among the observation tables. Both searches share one routine that picks the tables,
// loading what it needs, and calls a named search method on each. Listing one source differs from
// searching it: an observation table is found there only once it is loaded, and an unknown source
// gives an empty list.
py::object VarCatalogManager::get_all_variables_for_source(const py::object& source) {
    require_str(source, "source");
    py::object key = str_lower(source);
    if (contains(table_registry, key)) {
        py::object table = load_table_by_key(key);
        if (!table.is_none()) return table.attr("variables");
    }
    if (contains(model_tables, key)) return model_tables[key].attr("variables");
    if (contains(obs_tables, key)) return obs_tables[key].attr("variables");
    return py::list();
}

py::list VarCatalogManager::selected_tables(const py::object& source_filter) {
    py::list tables;
    if (source_filter.is_none() || !truthy(source_filter)) {
        // The keys are copied into a list first, so the walk does not iterate over the registry
        // itself while tables load. A table whose file is missing never enters model_tables and is
        // left out without an error.
        for (auto key : py::list(table_registry))
            if (!contains(model_tables, key))
                load_table_by_key(py::reinterpret_borrow<py::object>(key));
        if (path_is_present(obs_dir)) load_obs_tables(obs_dir);
        for (auto table : py::iter(model_tables.attr("values")())) tables.append(table);
        for (auto table : py::iter(obs_tables.attr("values")())) tables.append(table);
        return tables;
    }
    py::object key = str_lower(source_filter);
    py::object table = py::none();
    if (contains(table_registry, key))
        table = load_table_by_key(key);
    else if (contains(model_tables, key))
        table = model_tables[key];
    else if (contains(obs_tables, key))
        table = obs_tables[key];
    else
        table = load_obs_table_on_demand(key);
    // None here means that the name matched no table that could be loaded; the list stays empty
    // and a search returns no records.
    if (!table.is_none()) tables.append(table);
    return tables;
}

py::list VarCatalogManager::search(const py::object& pattern, const py::object& source_filter,
                                   const char* table_search) {
    require_str(pattern, "pattern");
    require_str_or_none(source_filter, "source_filter");
    py::list results;
    // table_search is the name of a Python method of the table. With no filter, model records come
    // before network records, and a variable held by two tables can appear once for each.
    for (auto table : selected_tables(source_filter))
        for (auto record : py::iter(table.attr(table_search)(pattern))) results.append(record);
    return results;
}

py::list VarCatalogManager::search_variables(const py::object& pattern,
                                             const py::object& source_filter) {
    return search(pattern, source_filter, "search_fuzzy");
}

py::list VarCatalogManager::search_variables_exact(const py::object& pattern,
                                                   const py::object& source_filter) {
    return search(pattern, source_filter, "search_by_varname");
}

py::dict VarCatalogManager::list_available_sources() {
    py::dict sources;
    // Counts what is loaded at this moment and loads nothing. The prefixes keep a model table and
    // a network table of the same name under separate keys.
    for (auto item : py::iter(model_tables.attr("items")()))
        sources[py::str("model:" + py_str(item[py::int_(0)]))] =
            py::len(item[py::int_(1)].attr("variables"));
    for (auto item : py::iter(obs_tables.attr("items")()))
        sources[py::str("obs:" + py_str(item[py::int_(0)]))] =
            py::len(item[py::int_(1)].attr("variables"));
    return sources;
}

}  // namespace plixa::var_catalog
