// plixa.py.ghostkit: observation network tables generated from the standards
// of an installed GHOST software package.
#include <pybind11/pybind11.h>

#include "ghostkit_bindings.hpp"

PYBIND11_MODULE(ghostkit, m) {
    m.doc() = "GHOST standards parsing and GHOST observation network tables of plixa.";
    plixa::ghost::register_ghost_standards(m);
    plixa::ghost::register_network_tables(m);
    plixa::ghost::register_ghost_integration(m);
}
