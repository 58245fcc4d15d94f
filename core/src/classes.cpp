/*
 * Builds a Python class by calling type(name, bases, body) and binds it in the module; a null base
 * gives empty bases, which means object.
 */
#include "plixa/core/classes.hpp"

namespace plixa {

py::object define_class(py::module_& m, const char* name, py::handle base, const char* doc) {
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

}  // namespace plixa
