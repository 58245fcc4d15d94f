// Station metadata of one observation file (CSV or NetCDF) as a station
// table, and the merge of the files' tables into one row per station.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace plixa::extract_sites {
namespace py = pybind11;

// One row per identifier of a CSV file, or the empty table (logged at debug
// level) for a file that cannot be used.
py::object extract_sites_from_csv(const std::string& csv_file);

// The columns of a CSV observation file that the extraction uses, read by
// read_station_csv.
py::object read_observation_csv(const std::string& csv_file);

// The station table of a pandas table read from a CSV file (the steps after
// reading); `file_name` names the file in messages.
py::object stations_from_csv_table(py::handle table, const std::string& file_name);

// One row per identifier value of a NetCDF file (a ".csv" path is read as
// CSV), or the empty table (logged at debug level).
py::object extract_sites_from_netcdf(const std::string& nc_file);

// extract_sites_from_netcdf, and with `variable_names` the names of the
// variables the file holds (a CSV file's columns), as they are written;
// none for a file that cannot be opened.
py::object extract_file_sites(const std::string& path, std::vector<std::string>* variable_names);

// The header names of a CSV file (empty when it cannot be read).
std::vector<std::string> csv_column_names(const std::string& path);

// One row per station of the tables, ordered by identifier.
py::object merge_station_metadata(py::handle station_dataframes);

// The CSV reading of station tables and metadata files: identifier and name
// columns as text as written (an empty cell is the empty text), every other
// column of `columns` with pandas' usual missing-value markers and number
// detection; only the columns named in `columns` are read.
py::object read_station_csv(const std::string& path, py::handle columns, py::handle text_columns);

}  // namespace plixa::extract_sites
