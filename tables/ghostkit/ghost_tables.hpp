// The operations of ghostkit: reading the GHOST standards, writing one
// observation network table per network, and the integration into a
// runtime home.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::ghostkit {
namespace py = pybind11;

py::dict parse_ghost_standards_file(py::handle ghost_standards_path);
py::object generate_ghost_network_table(py::handle species_dict, py::handle network_name,
                                        py::handle network_mapping_key, py::handle output_dir);
py::str map_ghost_to_plixa_variable(py::handle ghost_species, py::handle matrix);

py::list generate_all_ghost_tables(py::handle ghost_software_dir, py::handle output_dir);
bool integrate_ghost_with_plixa(py::handle plixa_home, py::handle ghost_software_dir);

// The module's main program; returns the exit status.
int run_integration_self_test(py::handle argv);

// A type error "<argument> must be <kind>, not <type of value>".
[[noreturn]] void raise_wrong_kind(const char* argument, const char* kind, py::handle value);

}  // namespace plixa::ghostkit
