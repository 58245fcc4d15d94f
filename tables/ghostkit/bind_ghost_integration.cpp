#include "ghost_tables.hpp"
#include "ghostkit_bindings.hpp"

namespace plixa::ghostkit {

void register_ghost_integration(py::module_& m) {
    // Where integrate_ghost_with_plixa looks for the GHOST software when no
    // directory is given (besides <plixa_home>/../dev/ToDo/GHOST_software).
    // The fallback is an administrator's install location, not a folder
    // anyone may write to: the tables generated from it are trusted.
    m.attr("GHOST_HOME_SUBPATH") = "GHOST_software";
    m.attr("GHOST_FALLBACK_DIR") = "/opt/GHOST_software";

    m.def("generate_all_ghost_tables", &generate_all_ghost_tables, py::arg("ghost_software_dir"),
          py::arg("output_dir"),
          "Generate the tables of every GHOST network into output_dir; returns the paths "
          "written, in network order.");
    m.def("integrate_ghost_with_plixa", &integrate_ghost_with_plixa, py::arg("plixa_home"),
          py::arg("ghost_software_dir") = py::none(),
          "Generate the GHOST network tables into <plixa_home>/config/tables/obs_database; "
          "True when at least one table was written.");
    m.def("main", &run_integration_self_test, py::arg("argv") = py::none(),
          "Self-test of the integration (the module's main program): the runtime home is "
          "argv[0] (default: the command line's first argument, else ~/plixa); returns the "
          "exit status.");
}

}  // namespace plixa::ghostkit
