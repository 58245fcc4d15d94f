#pragma once
#include <pybind11/pybind11.h>

#include "plixa/core/locks.hpp"

namespace plixa {
namespace py = pybind11;

// The netCDF-C library is not safe for concurrent use: opening files from
// several threads at once can hand one open the coordinates of another file,
// or fail with "NetCDF: Not a valid ID". Every module that opens or reads
// NetCDF files from worker threads serialises that work behind this one lock.
//
// It is a Python threading.RLock kept on the package module `plixa.py`, so
// that all extension modules (each linking its own copy of core) share the
// same lock. Its acquire releases the GIL while waiting, so holding the GIL
// while taking it cannot deadlock. Reentrant: a holder may open a dataset
// whose reads take the lock again (pass it as xarray's `lock=`).
// Needs the GIL.
py::object netcdf_lock();

// netCDF-C switches off HDF5's printing of its internal error stack, but
// only for the thread that first uses the library; every other thread would
// print "HDF5-DIAG: Error detected ..." for the attribute probes of each open.
// Switches that printing off for the calling thread too (once per thread;
// nothing happens before the HDF5 library is loaded). Needs the GIL.
void quiet_hdf5_diagnostics();

// Holds the NetCDF lock for its lifetime, and quiets HDF5's diagnostics in
// the holding thread. Construct and destroy with the GIL.
class NetcdfLockGuard {
public:
    NetcdfLockGuard();
    NetcdfLockGuard(const NetcdfLockGuard&) = delete;
    NetcdfLockGuard& operator=(const NetcdfLockGuard&) = delete;

private:
    PythonLockGuard held_;
};

}  // namespace plixa
