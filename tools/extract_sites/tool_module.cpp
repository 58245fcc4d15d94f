#include "tool_module.hpp"

namespace plixa::extract_sites {
namespace {

// A borrowed reference: the module lives as long as the process has it in
// sys.modules, and outlives every call into it.
PyObject* g_module = nullptr;

}  // namespace

void set_tool_module(py::module_ module) { g_module = module.ptr(); }

py::object tool_attr(const char* name) {
    return py::reinterpret_borrow<py::object>(g_module).attr(name);
}

}  // namespace plixa::extract_sites
