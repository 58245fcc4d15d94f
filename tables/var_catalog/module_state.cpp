#include "module_state.hpp"

namespace plixa::var_catalog {
namespace {

// Strong references kept for the life of the process.
PyObject* module_ptr = nullptr;
PyObject* normalizer_ptr = nullptr;

}  // namespace

void set_catalogue_module(py::handle module) { module_ptr = module.inc_ref().ptr(); }

py::handle catalogue_module() { return module_ptr; }

void set_original_normalizer(py::handle normalizer) { normalizer_ptr = normalizer.inc_ref().ptr(); }

py::handle original_normalizer() { return normalizer_ptr; }

}  // namespace plixa::var_catalog
