#pragma once
#include <pybind11/pybind11.h>

#include <string>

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

// What a loader hands on holds no open file: xarray closes the file of a
// lazily opened dataset in whatever thread drops the last reference to it,
// outside the lock, and HDF5 crashes when that meets an open in another
// thread. `ds` is read into memory and the file behind it closed, both
// under the lock; `close` is the close of the dataset that owns the file
// (`ds.close` when none is given: a dataset derived from the opened one by
// selection no longer closes it). Returns `ds`. Needs the GIL.
py::object read_into_memory(py::handle ds, py::handle close = py::none());

// xarray.open_dataset(path, **keywords) read into memory with its file
// closed (the corrupt-header check of netcdf_check.hpp first, the rest
// under the lock). Needs the GIL.
py::object load_netcdf_dataset(py::handle path, const py::dict& keywords = py::dict());

// dataset.to_netcdf(...) into `target` through write_replacing (readers see
// the old file or the complete new one), under the lock. `target` is text as
// write_replacing takes it (the UTF-8 of a Python str). Needs the GIL.
void write_netcdf_replacing(py::handle dataset, const std::string& target);

}  // namespace plixa
