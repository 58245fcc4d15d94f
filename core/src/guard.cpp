#include "plixa/core/guard.hpp"

#include <stdexcept>

namespace plixa {
namespace {

Failure from_error(py::error_already_set& error) {
    Failure failure{error.type(), error.value()};
    if (error.trace() && !error.trace().is_none() &&
        PyException_GetTraceback(failure.value.ptr()) == nullptr) {
        PyException_SetTraceback(failure.value.ptr(), error.trace().ptr());
    } else {
        // PyException_GetTraceback returns a new reference when set.
        PyObject* tb = PyException_GetTraceback(failure.value.ptr());
        Py_XDECREF(tb);
    }
    return failure;
}

Failure from_python_indicator() {
    py::error_already_set error;
    return from_error(error);
}

}  // namespace

std::string Failure::message() const { return py::str(value).cast<std::string>(); }

std::string Failure::type_name() const {
    return py::str(type.attr("__name__")).cast<std::string>();
}

bool Failure::is(py::handle exception_type) const {
    return PyErr_GivenExceptionMatches(type.ptr(), exception_type.ptr()) != 0;
}

Failure capture_failure() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return from_error(error);
    } catch (py::builtin_exception& error) {
        error.set_error();
        return from_python_indicator();
    } catch (std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "out of memory");
        return from_python_indicator();
    } catch (std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return from_python_indicator();
    }
}

void reraise(const Failure& failure) {
    PyErr_SetObject(failure.type.ptr(), failure.value.ptr());
    throw py::error_already_set();
}

}  // namespace plixa
