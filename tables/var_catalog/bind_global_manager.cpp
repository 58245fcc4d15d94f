/*
 * Binds the getter of the process-wide catalogue and the self-test, after preparing the lock and
 * the module attribute that the getter works with.
 */
#include <pybind11/pybind11.h>

#include "catalogue_bindings.hpp"
#include "global_manager.hpp"
#include "self_test.hpp"

namespace plixa::var_catalog {

void register_global_manager(py::module_& m) {
    // The getter takes this lock whenever it may have to build, so it must exist before the first
    // call.
    init_creation_lock();
    // None means not built yet; the getter reads this attribute on each call without force_reload.
    m.attr("_global_manager") = py::none();
    m.def("get_var_catalog_manager", &get_var_catalog_manager, py::arg("plixa_home") = py::none(),
          py::arg("config_overrides") = py::none(), py::arg("force_reload") = false,
          "The process-wide VarCatalogManager: built on the first call (or with force_reload)\n"
          "from plixa_home (default ~/plixa) and config_overrides; later calls return it\n"
          "unchanged and ignore their arguments.");
    m.def("main", &run_self_test,
          "Self-test: build a catalogue of ~/plixa and print its sources, archive resolutions,\n"
          "mappings and an 'ozone' search.");
}

}  // namespace plixa::var_catalog
