/*
 * Binds the two station readers, the merge of their tables and two CSV helpers with a leading
 * underscore. The readers yield a table per file, and merge_station_metadata takes a list of such
 * tables and reduces them to a row per site_id. An unusable file yields an empty table rather than
 * an exception, while an argument of the wrong kind still raises a TypeError.
 */
#include "arguments.hpp"
#include "extract_sites_bindings.hpp"
#include "station_extraction.hpp"

namespace plixa::extract_sites {

void register_extraction(py::module_& m) {
    m.def(
        "extract_sites_from_csv",
        [](py::object csv_file) {
            return extract_sites_from_csv(
                text_argument(csv_file, "extract_sites_from_csv", "csv_file"));
        },
        py::arg("csv_file"),
        "The stations of a CSV file: one row per identifier (SITE_ID, site_id, NADPID\n"
        "or SITE_NUM, read as text as written), with its first row's name,\n"
        "coordinates and altitude. Rows without identifier are skipped. An empty\n"
        "DataFrame (reason at debug level) when the file cannot be used.");
    m.def(
        "extract_sites_from_netcdf",
        [](py::object nc_file) {
            return extract_sites_from_netcdf(
                text_argument(nc_file, "extract_sites_from_netcdf", "nc_file"));
        },
        py::arg("nc_file"),
        "The stations of a NetCDF file: one row per value of the identifier variable\n"
        "(station, site_id, station_id, stationid or station_reference), in stored\n"
        "order; a .csv path is read by extract_sites_from_csv. An empty DataFrame\n"
        "(reason at debug level) when the file cannot be used.");
    m.def(
        "merge_station_metadata",
        [](py::object station_dataframes) {
            // The list itself is tested here and its items are not. A tuple or a lone DataFrame is
            // refused, so one table has to be passed as a list of one.
            if (!py::isinstance<py::list>(station_dataframes))
                throw py::type_error(
                    "merge_station_metadata() argument 'station_dataframes' must be a list, "
                    "not " +
                    std::string(Py_TYPE(station_dataframes.ptr())->tp_name));
            return merge_station_metadata(station_dataframes);
        },
        py::arg("station_dataframes"),
        "One row per site_id of the tables, ordered by site_id (code points): the\n"
        "row with the smallest latitude, then longitude (missing last), the first\n"
        "of equal rows.");
    // Bound without the argument checks, so pybind11 converts file_name; with the next binding it
    // lets reading and table building be timed apart.
    m.def("_stations_from_csv_table", &stations_from_csv_table, py::arg("table"),
          py::arg("file_name"), "The station table of a CSV table as read (benchmarks).");
    m.def("_read_observation_csv", &read_observation_csv, py::arg("path"),
          "A CSV observation file read as the extraction reads it (benchmarks).");
}

}  // namespace plixa::extract_sites
