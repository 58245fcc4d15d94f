// plixa.py.param_tables: variable records and the parameter and observation
// tables they are read from.
#include <pybind11/pybind11.h>

#include "param_tables_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(param_tables, m) {
    m.doc() = "Variable records and the model parameter and observation network tables of plixa.";
    plixa::tables::register_variable_definition(m);
    plixa::tables::register_parameter_table(m);
    plixa::tables::register_model_tables(m);
    plixa::tables::register_observation_table(m);
    plixa::tables::register_table_factory(m);
    plixa::tables::register_self_test(m);
}
