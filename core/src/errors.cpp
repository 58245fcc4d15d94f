/*
 * Turns C++ failures into Python exceptions, checks argument types and renders tracebacks. The
 * raising functions set the interpreter's error first and then throw error_already_set, which
 * picks that error up.
 */
#include "plixa/core/errors.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {
namespace {

std::string type_word(py::handle value, TypeWording wording) {
    // The first wording takes the bare tp_name, as in ", not int".
    return wording == TypeWording::not_type ? std::string(", not ") + Py_TYPE(value.ptr())->tp_name
                                            : ", got " + type_name(value);
}

}  // namespace

void raise_error(py::handle exception_type, const std::string& message) {
    PyErr_SetObject(exception_type.ptr(), shown_str(message).ptr());
    throw py::error_already_set();
}

void raise_from(py::handle exception_type, const std::string& message, py::handle cause) {
    // The exception is built before it is raised because cause and context can only be attached to
    // an instance.
    py::object error = py::reinterpret_borrow<py::object>(exception_type)(shown_str(message));
    // As `raise ... from cause` inside the handler of `cause`: both the
    // cause and the context are the original error.
    PyException_SetCause(error.ptr(), py::reinterpret_borrow<py::object>(cause).release().ptr());
    // Both setters steal a reference, so each gets a new one of its own.
    PyException_SetContext(error.ptr(), py::reinterpret_borrow<py::object>(cause).release().ptr());
    // The type is read from the built object, so the two agree even if the call returned another
    // class.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

void raise_from(py::handle exception_type, const std::string& message, const Failure& cause) {
    raise_from(exception_type, message, cause.value);
}

void require_str(py::handle value, const std::string& what, TypeWording wording) {
    if (!PyUnicode_Check(value.ptr()))
        throw py::type_error(what + " must be str" + type_word(value, wording));
}

void require_str_or_none(py::handle value, const std::string& what, TypeWording wording) {
    if (!value.is_none() && !PyUnicode_Check(value.ptr()))
        throw py::type_error(what + " must be str or None" + type_word(value, wording));
}

std::string format_traceback(py::handle exception) {
    // The lines carry their own line ends, hence the empty separator.
    py::object lines = cached_attr("traceback", "format_exception")(exception);
    return utf8_bytes(py::str("").attr("join")(lines));
}

void print_traceback(py::handle exception) {
    py::object file = cached_module("sys").attr("stderr");
    cached_attr("traceback", "print_exception")(
        exception.get_type(), exception, exception.attr("__traceback__"), py::arg("file") = file);
}

}  // namespace plixa
