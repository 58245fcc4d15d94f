// plixa.py.var_catalog: the process-wide variable catalogue.
#include "catalogue_bindings.hpp"
#include "module_state.hpp"
#include "plixa/core/module.hpp"

// Fills the Python module in a fixed order: module setup, libraries and imported names first, then
// the catalogue class and the global manager that are registered on it.
PYBIND11_MODULE(var_catalog, m) {
    plixa::begin_module(
        m,
        "The variable catalogue of plixa: resolves user, model, observation and GRIB names of "
        "a variable through the parameter and network tables of the runtime home.");
    plixa::bind_libraries(m, {"json", "logging"});
    plixa::import_names(m, "pathlib", {"Path"});
    plixa::import_names(m, "typing", {"Dict", "List", "Optional", "Tuple", "Any"});
    // The record type and the table classes; without them the catalogue
    // cannot load.
    plixa::import_names(
        m, "plixa.py.param_tables",
        {"VariableDefinition", "ParameterTable", "IFSParameterTable", "IFSCompoHAMM7Table",
         "IFSCompoAERTable", "ObservationTable", "normalize_variable_name"});
    // Has to follow the import, which puts the name on m. The function is held by its own
    // reference, so rebinding the module attribute later does not change what
    // original_normalizer() returns.
    plixa::var_catalog::set_original_normalizer(m.attr("normalize_variable_name"));

    plixa::var_catalog::register_catalogue(m);
    plixa::var_catalog::register_global_manager(m);
}
