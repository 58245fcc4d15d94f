// The tree of GHOST monthly files: network / version / YYYYMM /
// <variable>_<frequency>.nc, found whatever the letter case of the network
// and version folders; the months of a period and the observation files of
// one month.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "ghost_loader.hpp"

namespace plixa::obs_reader {
namespace py = pybind11;

// <obs_base_dir>/<network>/<version> in lower case, else the folders found
// ignoring letter case; the lower-case path when neither exists.
py::object ghost_network_directory(const GhostRequest& r, const std::string& network_lower,
                                   const std::string& version_lower);

// The YYYYMM folders of the network that lie in the request's period, in
// order (a warning when there are none).
std::vector<std::string> months_in_period(const GhostRequest& r, py::handle network_dir);

// The observation files of one month, sorted, with the request's frequency
// and, when `wanted` names variables, one of them; none when the month holds
// none (each reason logged as the loader logs it).
std::vector<py::object> month_files(const GhostRequest& r, py::handle network_dir,
                                    const std::string& month,
                                    const std::vector<std::string>& wanted);

// The variable a file name is for: the name without ".nc" and its
// frequency suffix.
std::string variable_name_of(const std::string& base);

}  // namespace plixa::obs_reader
