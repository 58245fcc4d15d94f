// The two ways one observation file becomes a dataset, used by
// load_single_dataset: network tables (CSV) and NetCDF station files.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

#include "file_decoding.hpp"

namespace plixa::obs_reader {
namespace py = pybind11;

// Thrown by a decoding step for a file that is skipped (its result is
// None): no rows in the period, no station in the region, one instant.
struct Skipped {};

// A CSV table of the network's time column turned into a dataset over time,
// cut to the period.
py::object decode_table(const DecodingSettings& s, py::handle path, const std::string& base);

// A NetCDF station file opened (under the NetCDF lock), its "since" times
// decoded and its stations tested against the region.
py::object decode_netcdf(const DecodingSettings& s, py::handle path, const std::string& base);

}  // namespace plixa::obs_reader
