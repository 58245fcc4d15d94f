// The per-site series map of a station table: site id -> the site's rows,
// sorted by time, in a collocated form (lists per series) or a plain form
// (series per column).
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::series_charts {
namespace py = pybind11;

// Collocated form: site_id, site_name, lat, lon, elevation_m, time (list),
// n_valid, then one list per value column of `variable` in column order.
// The time lists share one time object per distinct time.
py::dict collocated_site_map(const py::object& table, const std::string& variable, bool debug);

// Plain form: site_id, site_name, lat, lon, elevation_m (first row), time
// and value (the site's rows as series, row labels kept), and min and max
// when the table has both columns.
py::dict plain_site_map(const py::object& table, const std::string& variable);

}  // namespace plixa::series_charts
