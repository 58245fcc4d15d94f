// Regional-mean files: one mean per time over a region's stations, with the
// stations' bounding box.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::io {
namespace py = pybind11;

// Writes `<output_base>_<region>_<var>_<time_avg>_regional_mean.csv` (or
// `.nc` for any format word but "csv"); nothing when the stations give no
// bounding box. Errors reach the caller. Returns None.
py::object save_regional_data(const py::object& df, const py::object& region, const py::object& var,
                              const py::object& time_avg, const py::object& output_base,
                              const py::object& save_data_format, const py::object& station_coords,
                              bool debug);

}  // namespace plixa::io
