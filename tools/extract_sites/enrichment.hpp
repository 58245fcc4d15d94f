// Station names and altitudes from a station metadata file (CSV with a
// site_id column), matched by identifier.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::extract_sites {
namespace py = pybind11;

// The enriched table, or `stations` itself when the file cannot be used
// (logged as a warning).
py::object enrich_with_metadata(py::handle stations, const std::string& metadata_file);

}  // namespace plixa::extract_sites
