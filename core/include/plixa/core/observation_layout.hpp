// Where the files of one observation network and version lie in an
// archive: the rule of the observation loader, which the station list tool
// follows too, so that both read the same folder.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa {
namespace py = pybind11;

struct NetworkDirectory {
    py::object path;     // the version folder (it may not exist)
    std::string first;   // the type up to its first "_" (the whole type without one)
    std::string rest;    // the type after its first "_" (empty without one)
    bool split = false;  // the type holds "_"
    bool found_ignoring_case = false;
};

// <base>/<type>/<version>, or for a type "<network>_<rest>" (split at its
// first "_") <base>/<network>/<rest>/<version>, with `lower_type` and
// `lower_version` given in lower case. When that is not a folder (and
// `base` is one), the levels below <base> (below <base>/<network> for a
// split type, which must exist in lower case) are found ignoring letter
// case; where a level is missing the lower-case path stays.
NetworkDirectory network_version_directory(py::handle base, const std::string& lower_type,
                                           const std::string& lower_version);

}  // namespace plixa
