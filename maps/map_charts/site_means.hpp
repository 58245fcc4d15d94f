// One point per station site of a long table: sites in order of first
// appearance, the first row's latitude and longitude, the NaN-skipping mean
// of the site's values, in one pass over the rows.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::map_charts {
namespace py = pybind11;

struct SiteMeans {
    py::object site_ids;  // the distinct site_id values, in order of first appearance
    py::object codes;     // per row, the position of its site (-1 for a missing id)
    py::array lats, lons, means;
};

// `table` needs the columns site_id, lat, lon and `column`.
SiteMeans site_means(py::handle table, const std::string& column);

}  // namespace plixa::map_charts
