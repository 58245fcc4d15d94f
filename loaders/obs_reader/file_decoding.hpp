// One observation file of a network archive turned into a dataset: CSV
// tables with their network's time column, NetCDF station files with their
// own time decoding and the region test. Runs in the loader's worker threads.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::obs_reader {
namespace py = pybind11;

// The values of one load_observations call that every file decoding reads.
struct DecodingSettings {
    py::object obs_type;  // text, in the caller's letter case
    bool debug = false;
    py::object start_date;  // None: no date window
    py::object end_date;
    py::object region_bounds;  // None: no region test
};

enum class FileKind { table, netcdf, other };

// The kind of file its name's last suffix gives (".csv" in any case: a
// table; ".nc", ".netcdf": NetCDF).
FileKind file_kind(py::handle path);

// load_single_dataset: the pair (key, dataset) of one (file date, path)
// pair, or None when the file is skipped or fails; only a malformed pair
// raises. The key is the file date, or the period start for an undated file.
py::object load_single_dataset(const DecodingSettings& settings, py::handle file_date_f_tuple);

// The built-in coordinate mapping of a data type, looked up without regard
// to letter case ("CASTNET" and "amon" find the entries of castnet and AMoN).
py::object coordinate_mapping(py::handle obs_type);

}  // namespace plixa::obs_reader
