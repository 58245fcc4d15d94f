// cfgrib's index of a GRIB file (where each message lies and its keys, a
// pickle) kept in the user's private cache, so that a later open of the
// same file need not scan all its messages again. Never beside the file: an
// index found there would be unpickled, running code that whoever can write
// into the model folder chose, and writing one would change the input folder.
#pragma once
#include <pybind11/pybind11.h>

#include <functional>
#include <string>

namespace plixa::model_reader {
namespace py = pybind11;

// The entry of one GRIB file in the cache folder "grib-index": named by a
// hash of the file's real path and a hash of what makes its index valid
// (the path as given, the device, inode, size and modification time, the
// cfgrib version), so that a changed or replaced file never meets an old
// index. A new entry is written by cfgrib into a temporary of core's
// write_replacing, made private and renamed into place once complete;
// older entries of the same path then go. An entry is read only when it is
// a regular file of the user's own that group and others cannot write, and
// whole; otherwise it is written again. Without a usable cache folder the
// file is opened without an index (debug line why). Needs the GIL.
class GribIndexEntry {
public:
    GribIndexEntry(py::handle path, bool debug);

    // What `open_with(indexpath)` returns: the open with cfgrib's indexpath
    // the entry, the temporary it is to write, or "" (no index). What the
    // open raises passes; an entry that cannot be put in place is left
    // unwritten (debug line).
    py::object open(const std::function<py::object(const py::str& indexpath)>& open_with);

private:
    bool debug_;
    std::string folder_;    // the cache folder; empty: no index
    std::string path_key_;  // "<hash of the real path>-"
    std::string entry_;     // the entry's full path
    bool usable_ = false;   // the entry is there to be read
};

}  // namespace plixa::model_reader
