// The extract_sites module object: its REGION_METADATA (taken from style when
// the module loads) and its operations, looked up by name at the time of a
// call, as a Python module's globals are (tests may substitute them).
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::extract_sites {
namespace py = pybind11;

void set_tool_module(py::module_ module);
py::object tool_attr(const char* name);

}  // namespace plixa::extract_sites
