// Matched files: station values of one variable with their station and time,
// saved from a list of records and read back as a table.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::matched {
namespace py = pybind11;

// Writes the records to `<output_base>.csv` or `.nc` ("csv", "nc" or
// "netcdf", any case). An empty list or an unknown format word is printed and
// nothing is written. Library errors reach the caller. Returns None.
py::object save_matched_data(const py::object& matched_list, const py::object& output_base,
                             const py::object& save_data_format, bool debug);

// The table of a ".csv" or ".nc" matched file (`time` as date-times in
// both), or None, after a printed line, for a missing file or another
// extension.
py::object load_matched_data(const py::object& file_path, bool debug);

}  // namespace plixa::matched
