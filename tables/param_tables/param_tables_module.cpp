// plixa.py.param_tables: variable records and the parameter and observation
// tables they are read from.
#include "param_tables_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(param_tables, m) {
    plixa::begin_module(
        m, "Variable records and the model parameter and observation network tables of plixa.");

    plixa::param_tables::register_variable_definition(m);
    plixa::param_tables::register_parameter_table(m);
    plixa::param_tables::register_model_tables(m);
    plixa::param_tables::register_observation_table(m);
    plixa::param_tables::register_table_factory(m);
    plixa::param_tables::register_self_test(m);
}
