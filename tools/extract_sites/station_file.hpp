// The station list file: a header line of column names, then one CSV record
// per station ended by CR LF.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::extract_sites {
namespace py = pybind11;

// Writes the file (replacing it only once it is complete) and logs a summary.
void write_station_file(py::handle stations, const std::string& output_file);

}  // namespace plixa::extract_sites
