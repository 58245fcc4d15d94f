#pragma once
#include <pybind11/pybind11.h>

#include <utility>

namespace plixa {
namespace py = pybind11;

// Python classes whose methods are C++ functions, made by Python's own
// type(): instances have a __dict__ like any Python object, the class may
// derive from a Python class (logging.Handler, say), and a Python subclass
// that overrides a method is used by the base's code exactly as a Python
// base class would use it. Need the GIL.

// class <name>(<base>): """<doc>""" in module `m` (bound there under
// `name`). A null `base` derives from object.
py::object define_class(py::module_& m, const char* name, py::handle base, const char* doc);

// A method `name` of `cls`: `function` takes self first.
template <class Function, class... Extra>
void define_method(py::handle cls, const char* name, Function&& function, Extra&&... extra) {
    cls.attr(name) = py::cpp_function(std::forward<Function>(function), py::name(name),
                                      py::is_method(cls), std::forward<Extra>(extra)...);
}

// The constructor of `cls`. pybind11 treats any function named "__init__" as
// the constructor of one of its own classes, so the function carries the
// qualified name "<Class>.__init__" (which its error messages then show).
template <class Function, class... Extra>
void define_init(py::handle cls, const char* qualified_name, Function&& function,
                 Extra&&... extra) {
    cls.attr("__init__") =
        py::cpp_function(std::forward<Function>(function), py::name(qualified_name),
                         py::is_method(cls), std::forward<Extra>(extra)...);
}

}  // namespace plixa
