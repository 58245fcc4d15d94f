// Station tables as files: reading them back and writing them, as CSV or
// NetCDF with units and global attributes.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::io {
namespace py = pybind11;

// The table of `<input_file_base>.<data_format>`, or (table, units by data
// variable) for NetCDF with `return_units` true, and for a CSV file that this
// process wrote with units (csv_units.hpp). A missing file raises
// FileNotFoundError; any other failure is printed and raised again.
py::object read_data(const py::object& input_file_base, const py::object& data_format, bool debug,
                     const py::object& return_units);

// Writes `df` to `<output_file_base>.csv` or `.nc` through a temporary file
// renamed into place. Failures are printed and logged, never raised (only a
// `df` that is not a table raises). Returns None.
py::object save_data(const py::object& df, const py::object& output_file_base,
                     const py::object& save_format, bool debug, const py::object& variable_units,
                     const py::object& global_attributes);

// The module setting that supplies the `references` default attribute.
inline constexpr const char* kReferencesSetting = "REFERENCES_URL";
inline constexpr const char* kDefaultReferences = "https://plixa.example.org/docs";

}  // namespace plixa::io
