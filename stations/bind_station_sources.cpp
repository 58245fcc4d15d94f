/*
 * Binds the ways of finding a run's stations: the reader that also returns their values, the two
 * station file readers, and the search through the datasets. The first and last pack their
 * arguments into a request, the file readers take them directly. Each lambda only forwards and
 * turns debug into a bool, so the choice between the sources is made behind read_station_data.
 */
#include "plixa/core/objects.hpp"
#include "station_lists.hpp"
#include "station_sources.hpp"
#include "stations_bindings.hpp"
#include "stations_from_datasets.hpp"

namespace plixa::stations {

void register_station_sources(py::module_& m) {
    // Leaving variable out is not the same as passing None: the default is 'PM2.5', so a caller
    // who wants the stations alone has to pass None explicitly.
    m.def(
        "read_station_data",
        [](py::object config, py::object datasets, py::object start_date, py::object end_date,
           py::object region_bounds, py::object data_type, py::object debug, py::object variable,
           py::object /*exp*/, py::object stations) {
            // exp is accepted but dropped, so stations directly follows variable in the request
            // although exp stands between them in the Python signature.
            return read_station_data({config, datasets, start_date, end_date, region_bounds,
                                      data_type, truthy(debug), variable, stations});
        },
        py::arg("config"), py::arg("datasets"), py::arg("start_date"), py::arg("end_date"),
        py::arg("region_bounds"), py::arg("data_type"), py::arg("debug") = false,
        py::arg("variable") = "PM2.5", py::arg("exp") = py::none(),
        py::arg("stations") = py::none(),
        "The stations of a run and their values.\n\n"
        "Stations come from config['station_file'] (CSV, or TXT with station_network,\n"
        "station_suffix and station_type; those outside the region left out), else from\n"
        "`stations` when given (a list of station records, such as the observation\n"
        "network's for the experiments), else from the datasets inside the region.\n"
        "Returns (series, means) of extract_station_values;\n"
        "(stations, []) without a variable or for 'mod_tavg'; ([], []) when the named\n"
        "file cannot be used.");
    m.def(
        "read_stations_from_csv",
        [](py::object station_file, py::object debug) {
            return read_stations_from_csv(station_file, truthy(debug));
        },
        py::arg("station_file"), py::arg("debug") = false,
        "Stations of a CSV station list ('# Site ID, Site Name, Latitude, Longitude,\n"
        "Altitude (m)'; the separator is sniffed): [{lat, lon, site_id, site_name,\n"
        "elevation}], longitudes on 0..360, identifiers as written.");
    m.def(
        "read_stations_from_txt",
        [](py::object station_file, py::object network, py::object suffix, py::object data_type,
           py::object debug) {
            // Unlike the CSV reader, this one has no default for network, suffix or data_type:
            // together they form the names of the arrays to look for, so a call without one of
            // them fails with a TypeError.
            return read_stations_from_txt(station_file, network, suffix, data_type, truthy(debug));
        },
        py::arg("station_file"), py::arg("network"), py::arg("suffix"), py::arg("data_type"),
        py::arg("debug") = false,
        "Stations of a TXT file of named arrays lat_<type>_<network>_<suffix> = [...] and\n"
        "lon_... (type 'wet_' for wet deposition, 'con_' for concentration); the arrays\n"
        "are read as numbers, never evaluated.");
    m.def(
        "get_station_coords_from_obs",
        [](py::object datasets, py::object data_type, py::object region_bounds,
           py::object region_name, py::object variable, py::object config, py::object /*unit*/,
           py::object debug) {
            // The unit argument is accepted and ignored, so the request goes from config straight
            // to debug. A caller who passes a unit gets stations unaffected by it.
            return get_station_coords_from_obs(
                {datasets, data_type, region_bounds, region_name, variable, config, truthy(debug)});
        },
        py::arg("datasets"), py::arg("data_type"), py::arg("region_bounds"), py::arg("region_name"),
        py::arg("variable"), py::arg("config") = py::none(), py::arg("unit") = py::none(),
        py::arg("debug") = false,
        "The stations (observations) or grid points (model types) of the datasets inside\n"
        "the region, one per position rounded to 5 decimals, in the order found.");
}

}  // namespace plixa::stations
