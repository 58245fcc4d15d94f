#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// Holds a Python lock (threading.Lock or RLock) for its lifetime. Python
// locks are what C++ code takes while it holds the GIL: their acquire
// releases the GIL while it waits, so a holder that needs the GIL can never
// deadlock against a waiter. Construct and destroy with the GIL.
class PythonLockGuard {
public:
    explicit PythonLockGuard(py::object lock);
    ~PythonLockGuard();
    PythonLockGuard(const PythonLockGuard&) = delete;
    PythonLockGuard& operator=(const PythonLockGuard&) = delete;

private:
    py::object lock_;
};

}  // namespace plixa
