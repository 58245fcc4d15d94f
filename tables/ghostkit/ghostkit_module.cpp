// plixa.py.ghostkit: observation network tables generated from the standards
// of an installed GHOST software package.
#include "ghostkit_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(ghostkit, m) {
    plixa::begin_module(m,
                        "GHOST standards parsing and GHOST observation network tables of plixa.");

    plixa::ghostkit::register_ghost_standards(m);
    plixa::ghostkit::register_network_tables(m);
    plixa::ghostkit::register_ghost_integration(m);
}
