/*
 * Turns the exception being handled into a Failure, a Python exception type and value that can be
 * kept after the catch block and thrown again with reraise. exception_in_flight holds the mapping
 * from C++ to Python types; capture_failure and translate_cpp_exception both go through it. It and
 * capture_failure rethrow with a bare throw, so they may be called only while an exception is
 * being handled; otherwise the program terminates.
 */
#include "plixa/core/guard.hpp"

#include <new>
#include <stdexcept>

#include "plixa/core/utf8.hpp"

namespace plixa {
namespace {

Failure from_error(py::error_already_set& error) {
    Failure failure{error.type(), error.value()};
    // The traceback is stored on the exception value, so it travels with the Failure. One already
    // on the value is kept.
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

// Setting the error and fetching it straight back yields a real exception object; constructing
// error_already_set also clears Python's error indicator.
Failure raised_as(PyObject* type, const char* message) {
    set_python_error(type, message);
    py::error_already_set error;
    return from_error(error);
}

}  // namespace

void set_python_error(PyObject* type, const char* message) {
    PyErr_SetObject(type, shown_str(message).ptr());
}

PyObject* builtin_exception_type(const py::builtin_exception& error) {
    const py::builtin_exception* e = &error;
    if (dynamic_cast<const py::value_error*>(e)) return PyExc_ValueError;
    if (dynamic_cast<const py::type_error*>(e)) return PyExc_TypeError;
    if (dynamic_cast<const py::key_error*>(e)) return PyExc_KeyError;
    if (dynamic_cast<const py::index_error*>(e)) return PyExc_IndexError;
    if (dynamic_cast<const py::attribute_error*>(e)) return PyExc_AttributeError;
    if (dynamic_cast<const py::import_error*>(e)) return PyExc_ImportError;
    if (dynamic_cast<const py::stop_iteration*>(e)) return PyExc_StopIteration;
    if (dynamic_cast<const py::buffer_error*>(e)) return PyExc_BufferError;
    return nullptr;  // cast_error and the like: pybind11's own form
}

void translate_cpp_exception(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (py::error_already_set&) {
        // Already a Python error: thrown on so that pybind11's next translator restores it.
        throw;
    } catch (const std::exception&) {
        const Failure failure = exception_in_flight();
        PyErr_SetObject(failure.type.ptr(), failure.value.ptr());
    }
}

std::string Failure::message() const { return utf8_bytes(py::str(value)); }

std::string Failure::type_name() const {
    return py::str(type.attr("__name__")).cast<std::string>();
}

// Matches subclasses too, and a tuple of types if one of them matches.
bool Failure::is(py::handle exception_type) const {
    return PyErr_GivenExceptionMatches(type.ptr(), exception_type.ptr()) != 0;
}

// The translation pybind11 applies where a C++ exception leaves a bound
// function, so that an error reads the same wherever it is caught.
Failure exception_in_flight() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        return from_error(error);
    } catch (py::builtin_exception& error) {
        // A null type means set_error() has to choose the Python exception, which is then fetched
        // like any other.
        if (PyObject* type = builtin_exception_type(error)) return raised_as(type, error.what());
        error.set_error();
        py::error_already_set fetched;
        return from_error(fetched);
    } catch (const std::bad_alloc&) {
        return raised_as(PyExc_MemoryError, "out of memory");
    } catch (const std::domain_error& error) {
        return raised_as(PyExc_ValueError, error.what());
    } catch (const std::invalid_argument& error) {
        return raised_as(PyExc_ValueError, error.what());
    } catch (const std::length_error& error) {
        return raised_as(PyExc_ValueError, error.what());
    } catch (const std::out_of_range& error) {
        return raised_as(PyExc_IndexError, error.what());
    } catch (const std::range_error& error) {
        return raised_as(PyExc_ValueError, error.what());
    } catch (const std::overflow_error& error) {
        return raised_as(PyExc_OverflowError, error.what());
    } catch (const std::exception& error) {
        // Handlers are tried in order, so this base class must follow the specific ones: placed
        // earlier, it would turn a std::out_of_range into RuntimeError instead of IndexError.
        return raised_as(PyExc_RuntimeError, error.what());
    } catch (...) {
        return raised_as(PyExc_RuntimeError, "Caught an unknown exception!");
    }
}

Failure capture_failure() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        // KeyboardInterrupt and SystemExit do not derive from Exception, so they keep propagating
        // instead of being captured.
        if (!error.matches(PyExc_Exception)) throw;
        return from_error(error);
    } catch (const std::exception&) {
        return exception_in_flight();
    }
}

void reraise(const Failure& failure) {
    PyErr_SetObject(failure.type.ptr(), failure.value.ptr());
    throw py::error_already_set();
}

}  // namespace plixa
