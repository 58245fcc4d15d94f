// The run of plixa-extract-sites, from the command line to the station list
// file.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::extract_sites {
namespace py = pybind11;

// Returns normally (status 0) when the file is written; handled failures
// end the process with status 1 after an ERROR line.
void run_station_extraction();

}  // namespace plixa::extract_sites
