// The variable catalogue: one object that knows the table registry, the
// model-name table, the observation network tables and one index of every
// variable definition loaded so far.
//
// Every piece of state that callers may read or change (tables, registry,
// master index, the recorded sets) is a real Python container held by
// reference, so that `catalogue._master_index[...]` and the methods below
// see the same objects. Records and tables are the param_tables objects
// themselves, never copies.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "plixa/core/errors.hpp"

namespace plixa::var_catalog {
namespace py = pybind11;

// Whether a data type names no observation network that a user can have
// asked for: the empty text, and the data types of the run's own collocated
// tables ("collocated_obs_..."). A table missing for one of them is no news
// to the user, so it is said at debug level only.
bool names_no_network(const std::string& data_type);

class VarCatalogManager {
public:
    VarCatalogManager(const py::object& plixa_home, const py::object& config_overrides);

    // Construction-time readers and the overrides.
    void load_table_registry(const py::object& model_dir);
    void load_model_name_mapping(const py::object& model_dir);
    void apply_config_overrides();

    // Table loading and indexing.
    py::object load_table_by_key(const py::object& table_key);
    void load_obs_tables(const py::object& obs_dir);
    py::object load_obs_table_on_demand(const py::object& table_name);
    void index_table(const py::object& table, bool priority);
    void ensure_ghost_tables(const py::object& obs_dir);

    // Specification parsing and the model-to-table lookup.
    py::dict parse_variable_spec(const py::object& variable_spec);
    py::object extract_model_var(const py::object& variable_spec);
    py::object get_model_table_name(const py::object& model_name);
    void save_mapping_documentation(const py::object& mappings_used, const py::object& output_file);

    // The table-based variable mapping.
    py::dict get_var_catalog(const py::object& variable, const py::object& data_type,
                             const py::object& region, const py::object& model_name);

    // Archive request resolution.
    py::object resolve_variable_for_mars(const py::object& user_input,
                                         const py::object& levtype_default);
    py::tuple parse_user_input(const py::object& user_input, const py::object& levtype_default);

    // Discovery queries.
    py::object get_all_variables_for_source(const py::object& source);
    py::list search_variables(const py::object& pattern, const py::object& source_filter);
    py::list search_variables_exact(const py::object& pattern, const py::object& source_filter);
    py::dict list_available_sources();

    // The metadata of the variables a run used, as JSON.
    void export_metadata_json(const py::object& output_path, const py::object& variables,
                              const py::object& only_used);

    // The flag the observation-table pass creates; null while it does not
    // exist (reading it then raises AttributeError, as for any missing
    // attribute).
    py::object obs_tables_fully_loaded_flag() const;
    void set_obs_tables_fully_loaded_flag(const py::object& value);

    // Public state, in the order construction creates it.
    py::object plixa_home;
    py::object config_overrides;
    py::object model_tables;
    py::object obs_tables;
    py::object model_name_to_table;
    py::object table_registry;
    py::object master_index;
    py::object used_variables;
    py::object loaded_obs_tables;
    py::object loaded_model_tables;
    py::object tables_dir;
    py::object model_dir;
    py::object obs_dir;

private:
    struct PendingIndex {
        py::object key;
        py::object path;
        py::object table;
        bool priority;
    };

    py::object find_by_name(const py::object& levtype, const py::object& name,
                            const py::object& key);
    py::list selected_tables(const py::object& source_filter);
    py::list search(const py::object& pattern, const py::object& source_filter,
                    const char* table_search);
    py::object load_one_table(const py::object& key, std::vector<PendingIndex>& pending);
    bool obs_tables_fully_loaded() const;
    void remember_owner(const py::object& key, const py::object& record, const py::object& table);
    py::object owner_of(const py::object& key, const py::object& record) const;

    // Serialises table loads (model chains, the observation pass, on-demand
    // observation loads): a Python threading.RLock, whose acquire releases
    // the GIL while it waits.
    py::object load_lock_;
    // Lower-cased identifier -> (record, table) for the master-index entries
    // that came from a table, so that an override changing a record can
    // rebuild the indexes of the table that holds it.
    py::dict index_owner_;
    py::object obs_tables_fully_loaded_;
};

// Small helpers shared by the catalogue's source files.
namespace detail {

bool is_missing_cell(const py::handle& value);  // None or NaN, as pandas delivers an empty cell

// The catalogue's type checks say what they got: "<name> must be str, got int".
inline void require_str(py::handle value, const char* name) {
    plixa::require_str(value, name, TypeWording::got_type);
}
inline void require_str_or_none(py::handle value, const char* name) {
    plixa::require_str_or_none(value, name, TypeWording::got_type);
}
[[noreturn]] inline void raise_type_error(const std::string& message) {
    throw py::type_error(message);
}

}  // namespace detail
}  // namespace plixa::var_catalog
