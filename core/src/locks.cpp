#include "plixa/core/locks.hpp"

namespace plixa {

PythonLockGuard::PythonLockGuard(py::object lock) : lock_(std::move(lock)) {
    lock_.attr("acquire")();
}

PythonLockGuard::~PythonLockGuard() {
    // Releasing a lock this guard acquired cannot fail; a destructor must not
    // throw, so an error (there is none to expect) is dropped.
    PyObject* result = PyObject_CallMethod(lock_.ptr(), "release", nullptr);
    if (result == nullptr) PyErr_Clear();
    Py_XDECREF(result);
}

}  // namespace plixa
