/*
 * Exposes the C++ catalogue to Python as the class VarCatalogManager, with its state as attributes
 * and its loaders, parsers, lookups and searches as methods. The attributes hand out the very
 * Python containers the C++ methods work on, so an entry changed from Python is seen by the next
 * method call. Registering loads no table: reading starts in the constructor and goes on in the
 * methods that load on demand. Names with a leading underscore are bound like the others, so
 * Python code can run or repeat single construction steps.
 */
#include <pybind11/pybind11.h>

#include "catalogue.hpp"
#include "catalogue_bindings.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::var_catalog {

void register_catalogue(py::module_& m) {
    using Manager = VarCatalogManager;
    // dynamic_attr gives each instance a __dict__, so Python code can set attributes that are not
    // bound below.
    py::class_<Manager> cls(
        m, "VarCatalogManager", py::dynamic_attr(),
        "Central orchestrator of all variable mappings.\n\n"
        "One interface for archive (MARS) retrieval, for the observation-to-model\n"
        "mapping, and for variable discovery and validation, over the parameter\n"
        "and network tables under <plixa_home>/config/tables.");

    // Both arguments arrive as plain objects because the constructor does its own type check and
    // chooses its own defaults.
    cls.def(py::init<const py::object&, const py::object&>(), py::arg("plixa_home") = py::none(),
            py::arg("config_overrides") = py::none());

    // Reading returns the held object itself, while assigning makes the member refer to the new
    // object, of whatever type it is. The private owner table is not bound, so it does not follow
    // edits of _master_index; owner_of allows for that. The last entry needs a getter of its own
    // because the flag may not exist yet.
    cls.def_readwrite("plixa_home", &Manager::plixa_home)
        .def_readwrite("config_overrides", &Manager::config_overrides)
        .def_readwrite("model_tables", &Manager::model_tables)
        .def_readwrite("obs_tables", &Manager::obs_tables)
        .def_readwrite("model_name_to_table", &Manager::model_name_to_table)
        .def_readwrite("table_registry", &Manager::table_registry)
        .def_readwrite("_master_index", &Manager::master_index)
        .def_readwrite("_used_variables", &Manager::used_variables)
        .def_readwrite("_loaded_obs_tables", &Manager::loaded_obs_tables)
        .def_readwrite("_loaded_model_tables", &Manager::loaded_model_tables)
        .def_readwrite("tables_dir", &Manager::tables_dir)
        .def_readwrite("model_dir", &Manager::model_dir)
        .def_readwrite("obs_dir", &Manager::obs_dir)
        .def_property("_obs_tables_fully_loaded", &Manager::obs_tables_fully_loaded_flag,
                      &Manager::set_obs_tables_fully_loaded_flag);

    cls.def("_load_obs_table_on_demand", &Manager::load_obs_table_on_demand, py::arg("table_name"),
            "The observation table of a network name, loaded from obs_dir on first use; "
            "None when there is none.");
    // A repeated call adds to the current table_registry and overwrites equal keys; entries
    // missing from the new file stay.
    cls.def("_load_table_registry", &Manager::load_table_registry, py::arg("model_dir"),
            "Read table_registry.csv under model_dir into table_registry.");
    // Unlike the registry reader, a successful call replaces the whole dict, so a reference taken
    // earlier from Python keeps the old mapping.
    cls.def("_load_model_name_mapping", &Manager::load_model_name_mapping, py::arg("model_dir"),
            "Read model_name_table.csv under model_dir into model_name_to_table.");
    cls.def("_load_table_by_key", &Manager::load_table_by_key, py::arg("table_key"),
            "The model parameter table of a registry key, loaded (with its fallback chain) on "
            "first use; None when it cannot be had.");
    // The constructor calls this before _load_obs_tables, so that the load finds the generated
    // tables.
    cls.def("_ensure_ghost_tables", &Manager::ensure_ghost_tables, py::arg("obs_dir"),
            "Generate the GHOST network tables when obs_dir holds none.");
    cls.def("_load_obs_tables", &Manager::load_obs_tables, py::arg("obs_dir"),
            "Load every *_variables.csv network table of obs_dir, once per catalogue.");
    cls.def(
        "_index_table",
        [](Manager& self, const py::object& table, const py::object& priority) {
            // Testing the truth of an object lets a caller pass any value as priority; with a bool
            // parameter pybind11 would refuse a list, for example.
            self.index_table(table, truthy(priority));
        },
        py::arg("table"), py::arg("priority") = false,
        "Enter a table's records into _master_index (with priority replacing earlier ones).");
    // The constructor has run this once already. Call it again after editing config_overrides,
    // since an edit alone changes no record.
    cls.def("_apply_config_overrides", &Manager::apply_config_overrides,
            "Apply config_overrides to _master_index.");
    // The C++ methods declare no default arguments, so the defaults Python callers rely on are set
    // in these bindings alone. The argument names are part of the interface too, as they allow
    // keyword calls.
    cls.def("resolve_variable_for_mars", &Manager::resolve_variable_for_mars, py::arg("user_input"),
            py::arg("levtype_default") = "sfc",
            "The catalogue record for a variable as written for an archive request "
            "('pl:o3', 'ml_o3', 'o3', '210.128'), or None.");
    cls.def("_parse_user_input", &Manager::parse_user_input, py::arg("user_input"),
            py::arg("levtype_default"), "Split archive input into (level type, name).");
    cls.def("parse_variable_spec", &Manager::parse_variable_spec, py::arg("variable_spec"),
            "Split a variable specification into user_var, model_var, obs_var and unit_to.");
    cls.def("extract_model_var", &Manager::extract_model_var, py::arg("variable_spec"),
            "The first field of a variable specification, trimmed.");
    cls.def("save_mapping_documentation", &Manager::save_mapping_documentation,
            py::arg("mappings_used"), py::arg("output_file"),
            "Write the variable mappings a run used as a CSV table.");
    cls.def("get_model_table_name", &Manager::get_model_table_name, py::arg("model_name"),
            "The registry key of the parameter table that serves a model ('ifs' by default).");
    cls.def("get_var_catalog", &Manager::get_var_catalog, py::arg("variable"), py::arg("data_type"),
            py::arg("region") = py::none(), py::arg("model_name") = py::none(),
            "The variable mapping of one variable (name or specification) for one data type.");
    cls.def("get_all_variables_for_source", &Manager::get_all_variables_for_source,
            py::arg("source"), "The records of one source (registry key or network name).");
    cls.def("search_variables", &Manager::search_variables, py::arg("pattern"),
            py::arg("source_filter") = py::none(),
            "Records whose identifier, display name, description or GRIB code holds the pattern.");
    cls.def("search_variables_exact", &Manager::search_variables_exact, py::arg("pattern"),
            py::arg("source_filter") = py::none(),
            "Records whose NetCDF name equals the pattern, ignoring case.");
    // only_used reaches the method as an object, so it needs no wrapper like the one for priority.
    cls.def("export_metadata_json", &Manager::export_metadata_json, py::arg("output_path"),
            py::arg("variables") = py::none(), py::arg("only_used") = true,
            "Write the definitions of the variables used (or given) as a JSON document.");
    cls.def("list_available_sources", &Manager::list_available_sources,
            "The loaded sources ('model:<key>', 'obs:<network>') with their record counts.");
}

}  // namespace plixa::var_catalog
