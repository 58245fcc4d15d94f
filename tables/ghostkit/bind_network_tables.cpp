/*
 * Exposes the table writer and the variable name mapping to Python. generate_all_ghost_tables
 * calls the writer as a module attribute with four positional arguments, so neither its name nor
 * their order can change alone.
 */
#include "ghost_tables.hpp"
#include "ghostkit_bindings.hpp"

namespace plixa::ghostkit {

void register_network_tables(py::module_& m) {
    m.def("generate_ghost_network_table", &generate_ghost_network_table, py::arg("species_dict"),
          py::arg("network_name"), py::arg("network_mapping_key"), py::arg("output_dir"),
          "Write ghost_<network>_variables.csv into output_dir with the species the network "
          "reports; returns its path, or None when the network reports none.");
    m.def("map_ghost_to_plixa_variable", &map_ghost_to_plixa_variable, py::arg("ghost_species"),
          py::arg("matrix"), "The plixa variable name of a GHOST species.");
}

}  // namespace plixa::ghostkit
