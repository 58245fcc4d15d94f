#include "module_state.hpp"

namespace plixa::var_catalog {
namespace {

// Strong references kept for the life of the process.
PyObject* normalizer_ptr = nullptr;

}  // namespace

void set_original_normalizer(py::handle normalizer) { normalizer_ptr = normalizer.inc_ref().ptr(); }

py::handle original_normalizer() { return normalizer_ptr; }

}  // namespace plixa::var_catalog
