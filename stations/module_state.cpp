/*
 * Reads and writes flags as attributes of the module object itself, keeping no copy here.
 */
#include "module_state.hpp"

#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::stations {

bool module_flag(const char* name) { return truthy(own_global(name)); }

void set_module_flag(const char* name, bool value) { own_module().attr(name) = py::bool_(value); }

}  // namespace plixa::stations
