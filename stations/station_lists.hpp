// Station list files: the CSV list the station list tool writes and the TXT
// file of named latitude and longitude arrays.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::stations {
namespace py = pybind11;

// Records {lat, lon (+360 when negative), site_id, site_name, elevation};
// failures are logged and what was read is returned.
py::list read_stations_from_csv(py::handle station_file, bool debug);
py::list read_stations_from_txt(py::handle station_file, py::handle network, py::handle suffix,
                                py::handle data_type, bool debug);

}  // namespace plixa::stations
