#include "module_state.hpp"

#include "plixa/core.hpp"

namespace plixa::stations {
namespace {
// Owned reference, released at interpreter exit with the module itself.
PyObject* g_module = nullptr;
}  // namespace

void set_module(const py::module_& module) {
    Py_XDECREF(g_module);
    g_module = module.ptr();
    Py_INCREF(g_module);
}

py::object module_attr(const char* name) {
    return py::reinterpret_borrow<py::object>(g_module).attr(name);
}

bool module_flag(const char* name) { return truthy(module_attr(name)); }

void set_module_flag(const char* name, bool value) {
    py::reinterpret_borrow<py::object>(g_module).attr(name) = py::bool_(value);
}

}  // namespace plixa::stations
