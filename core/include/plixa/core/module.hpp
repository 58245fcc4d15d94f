#pragma once
#include <pybind11/pybind11.h>

#include <initializer_list>

namespace plixa {
namespace py = pybind11;

// The prologue of every extension module, the first lines of its
// PYBIND11_MODULE, in the order a Python module's top would run them:
//
//   PYBIND11_MODULE(io, m) {
//       begin_module(m, "Station tables as CSV and NetCDF files ...");
//       import_libraries({"os", "numpy", "pandas", "xarray"});
//       import_names(m, "plixa.py.utils", {"get_global_attributes"});
//       register_station_table_reading(m);
//       ...
//   }
//
// A missing library makes the module fail to load with ImportError
// ("initialization failed") raised from the library's ModuleNotFoundError; a
// missing name with ImportError("cannot import name 'a' from 'x'"), the text
// Python gives for `from x import a`.
// Every function needs the GIL.

// Sets the module's doc string and remembers the module for own_module()
// and own_global() (each extension module links its own copy of core, so
// "own" is the module being built).
void begin_module(py::module_& m, const char* doc);

// `import a, b, ...`: the libraries a module works with, imported when it
// loads (nothing is bound in the module).
void import_libraries(std::initializer_list<const char*> libraries);

// `import a, b` at the top of a module: each library bound in the module
// under its name (for dotted names, the top package, as Python binds it).
void bind_libraries(py::module_& m, std::initializer_list<const char*> libraries);

// `from <module> import a, b, ...`: each name bound in `m`. A name the module
// lacks fails with Python's text, "cannot import name 'a' from 'x.y'
// (/path/of/y.py)" (a module that is not a file gives no location).
void import_names(py::module_& m, const char* module, std::initializer_list<const char*> names);

// `from <module> import <name>` at the time of the call: the name as the
// module holds it now (a replacement made since load takes effect), or
// Python's ImportError text when the module lacks it.
py::object import_name_now(const char* module, const char* name);

// The module this library is, from begin_module() on.
py::module_ own_module();

// An attribute of the module as it is at the time of the call: what a
// Python module's code reads as one of its globals (a name bound at load,
// or replaced since, by a test say).
py::object own_global(const char* name);

}  // namespace plixa
