#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// The NetCDF library trusts the header of a classic (NetCDF-3) file: a
// corrupt one can crash it or make it allocate gigabytes. Every open of a
// NetCDF file calls this first: a classic file whose header does not hold
// together (counts, lengths and offsets bounded by the file's size and the
// format's limits) is refused with OSError "Corrupt NetCDF file <path>:
// <what is wrong>", so the caller's usual failure handling applies. Only the
// header is read; NetCDF-4 (HDF5) files, other files and paths that cannot
// be read are left to the library. A path that is not UTF-8, which the
// NetCDF library cannot take, is refused by name (ValueError). `path` is
// anything open() accepts. Needs the GIL.
void refuse_corrupt_netcdf(py::handle path);

}  // namespace plixa
