#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// The module `name`, imported once per process and kept for its lifetime.
// Use it for libraries (numpy, pandas, logging, ...), never for neighbours
// that tests may replace in sys.modules. Needs the GIL.
py::handle cached_module(const char* name);

// Attribute `attr` of the cached module `module` (e.g. "pandas", "DataFrame"),
// looked up once and kept.
py::handle cached_attr(const char* module, const char* attr);

// Imports `name` now, through sys.modules, at the time of the call: for the
// package's own neighbours, which are imported lazily to avoid import cycles
// and so that tests can substitute them.
py::module_ import_now(const char* name);

}  // namespace plixa
