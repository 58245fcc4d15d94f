// Registration functions of the param_tables module, one per concept, and
// the helpers that define its table classes.
//
// The table classes are plain Python classes (made with type()) whose
// methods are C++ functions: instances have a __dict__ like any Python
// object, and a Python subclass that overrides `load` (or any other method)
// is used by the base constructor exactly as a Python base class would.
#pragma once
#include <pybind11/pybind11.h>

#include <utility>

namespace plixa::param_tables {
namespace py = pybind11;

inline py::object define_class(py::module_& m, const char* name, py::handle base, const char* doc) {
    py::dict body;
    body["__module__"] = m.attr("__name__");
    body["__qualname__"] = name;
    body["__doc__"] = doc;
    py::tuple bases = base ? py::make_tuple(base) : py::tuple();
    py::object cls = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
        name, bases, body);
    m.attr(name) = cls;
    return cls;
}

template <class Function, class... Extra>
void define_method(py::handle cls, const char* name, Function&& function, Extra&&... extra) {
    cls.attr(name) = py::cpp_function(std::forward<Function>(function), py::name(name),
                                      py::is_method(cls), std::forward<Extra>(extra)...);
}

// A constructor. pybind11 treats any function named "__init__" as the
// constructor of one of its own classes, so the function carries the
// qualified name "<Class>.__init__" (which its error messages then show).
template <class Function, class... Extra>
void define_init(py::handle cls, const char* qualified_name, Function&& function, Extra&&... extra) {
    cls.attr("__init__") = py::cpp_function(std::forward<Function>(function),
                                            py::name(qualified_name), py::is_method(cls),
                                            std::forward<Extra>(extra)...);
}

void register_variable_definition(py::module_& m);
void register_parameter_table(py::module_& m);
void register_model_tables(py::module_& m);
void register_observation_table(py::module_& m);
void register_table_factory(py::module_& m);
void register_self_test(py::module_& m);

}  // namespace plixa::param_tables
