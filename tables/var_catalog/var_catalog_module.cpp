// plixa.py.var_catalog: the process-wide variable catalogue.
#include <pybind11/pybind11.h>

#include "catalogue_bindings.hpp"
#include "module_state.hpp"

namespace py = pybind11;

PYBIND11_MODULE(var_catalog, m) {
    m.doc() =
        "The variable catalogue of plixa: resolves user, model, observation and GRIB names of "
        "a variable through the parameter and network tables of the runtime home.";
    plixa::var_catalog::set_catalogue_module(m);

    m.attr("json") = py::module_::import("json");
    m.attr("logging") = py::module_::import("logging");
    m.attr("Path") = py::module_::import("pathlib").attr("Path");
    py::module_ typing = py::module_::import("typing");
    for (const char* name : {"Dict", "List", "Optional", "Tuple", "Any"})
        m.attr(name) = typing.attr(name);

    // The record type and the table classes; without them the catalogue
    // cannot load.
    py::module_ tables = py::module_::import("plixa.py.param_tables");
    for (const char* name : {"VariableDefinition", "ParameterTable", "IFSParameterTable",
                             "IFSCompoHAMM7Table", "IFSCompoAERTable", "ObservationTable",
                             "normalize_variable_name"})
        m.attr(name) = tables.attr(name);
    plixa::var_catalog::set_original_normalizer(m.attr("normalize_variable_name"));

    plixa::var_catalog::register_catalogue(m);
    plixa::var_catalog::register_global_manager(m);
}
