/*
 * Binds the station list writer. The path is checked to be a str, so a pathlib.Path is refused and
 * has to be converted first; the lambda returns nothing, which Python sees as None, and the table
 * is passed on unchecked.
 */
#include "arguments.hpp"
#include "extract_sites_bindings.hpp"
#include "station_file.hpp"

namespace plixa::extract_sites {

void register_station_file(py::module_& m) {
    m.def(
        "write_station_file",
        [](py::object stations, py::object output_file) {
            write_station_file(stations,
                               text_argument(output_file, "write_station_file", "output_file"));
        },
        py::arg("stations"), py::arg("output_file"),
        "Write the station list file (UTF-8): the header line\n"
        "'# Site ID, Site Name, Latitude, Longitude, Altitude (m)' and one CSV record\n"
        "per row ending in CR LF (coordinates .6f, altitude .1f, an altitude of 0\n"
        "empty). The file is replaced only once complete; parent folders are made.");
}

}  // namespace plixa::extract_sites
