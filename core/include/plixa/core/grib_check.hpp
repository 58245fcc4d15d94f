#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// The GRIB decoding library trusts the framing of a file's messages: one
// flipped byte in a length or a section number makes it free twice or read
// beyond its buffers and crash the process. Every open of a GRIB file calls
// this first: a regular file whose messages do not hold together
// (plixa/pure/grib_framing.hpp) is refused with OSError "Corrupt GRIB file
// <path>: <what is wrong>", so the caller's usual failure handling applies.
// Only the message and section headers are read; paths that cannot be read
// and files that are not regular are left to the caller. `path` is anything
// open() accepts. Needs the GIL.
void refuse_corrupt_grib(py::handle path);

}  // namespace plixa
