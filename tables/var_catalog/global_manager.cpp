#include "global_manager.hpp"

#include "catalogue.hpp"
#include "module_state.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/locks.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::var_catalog {
using namespace detail;

namespace {

// A threading.RLock: waiting for it releases the GIL, and it is re-entrant
// because building a catalogue can reach style and from there ask for the
// catalogue again in the same thread.
PyObject* creation_lock = nullptr;

}  // namespace

void init_creation_lock() {
    if (creation_lock == nullptr)
        creation_lock = cached_attr("threading", "RLock")().release().ptr();
}

py::object get_var_catalog_manager(const py::object& plixa_home, const py::object& config_overrides,
                                   const py::object& force_reload) {
    if (!config_overrides.is_none() && !PyDict_Check(config_overrides.ptr()))
        raise_type_error("config_overrides must be dict or None, got " +
                         type_name(config_overrides));
    const bool reload = truthy(force_reload);
    py::handle module = own_module();
    if (!reload) {
        py::object current = module.attr("_global_manager");
        if (!current.is_none()) return current;
    }
    PythonLockGuard scope(py::reinterpret_borrow<py::object>(creation_lock));
    if (!reload) {
        py::object current = module.attr("_global_manager");
        if (!current.is_none()) return current;
    }
    py::object manager = module.attr("VarCatalogManager")(plixa_home, config_overrides);
    module.attr("_global_manager") = manager;
    return manager;
}

}  // namespace plixa::var_catalog
