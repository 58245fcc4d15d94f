/*
 * Creates the record type and publishes it on the module as VariableDefinition.
 */
#include "param_tables_bindings.hpp"
#include "variable_definition.hpp"

namespace plixa::param_tables {

void register_variable_definition(py::module_& m) {
    m.attr("VariableDefinition") = create_record_type(m);
}

}  // namespace plixa::param_tables
