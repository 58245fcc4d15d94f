/*
 * Loads a station table from CSV or NetCDF into a DataFrame, with its units on request. The format
 * word serves both as the file extension and as the choice of reader. A CSV table is looked up in
 * the record of tables kept in memory before it is parsed, and its units can come from that record
 * alone, while NetCDF units are read from the dataset's attributes.
 */
#include <pybind11/pybind11.h>

#include "csv_units.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "station_tables.hpp"

namespace plixa::io {
namespace {

// A CSV station table; only a `time` column is parsed, into date-times. The
// one-row read finds out whether there is one.
py::object read_csv_table(const std::string& file_name) {
    py::handle read_csv = cached_attr("pandas", "read_csv");
    py::str path = str_from_utf8(file_name);
    py::object header = read_csv(path, py::arg("nrows") = 1);
    // pandas raises an error when parse_dates names a column the file does not have, so the column
    // is asked for only once it is known to exist.
    if (header.attr("columns").contains("time")) {
        py::list dates;
        dates.append("time");
        return read_csv(path, py::arg("parse_dates") = dates);
    }
    return read_csv(path);
}

py::dict units_of_data_variables(const py::object& dataset) {
    py::dict units;
    for (auto item : dataset.attr("data_vars").attr("items")()) {
        auto entry = item.cast<py::tuple>();
        py::object attributes = entry[1].attr("attrs");
        // A variable without the attribute gets no entry, so the dict may hold fewer names than
        // the table has columns.
        if (attributes.contains("units")) units[entry[0]] = attributes["units"];
    }
    return units;
}

}  // namespace

py::object read_data(const py::object& input_file_base, const py::object& data_format, bool debug,
                     const py::object& return_units) {
    const bool logging = debug;
    bool with_units = truthy(return_units);
    OperationLog operation("read_data", logging);
    std::string format = py_str(data_format);
    std::string path = py_str(input_file_base) + "." + format;
    // Checked ahead of the guarded block, so a missing file raises without the "Failed to read
    // file" line being printed. An unsupported format whose file exists does get that line.
    if (!cached_attr("os.path", "exists")(str_from_utf8(path)).cast<bool>())
        raise_error(PyExc_FileNotFoundError, "[ERROR] File not found: " + path);
    bool is_netcdf = false;
    py::dict units;
    py::object csv_units = py::none();
    py::object table = guarded(
        [&]() -> py::object {
            py::object result;
            if (format == "csv" && is_text(data_format)) {
                // A table this run wrote comes from memory while its file is
                // the one written.
                result = remembered_csv_table(path);
                if (result.is_none()) result = read_csv_table(path);
                if (with_units) csv_units = remembered_csv_units(path);
            } else if (format == "nc" && is_text(data_format)) {
                is_netcdf = true;
                py::object dataset = load_netcdf_dataset(str_from_utf8(path));
                // Dimensions such as time come out of to_dataframe as the index; reset_index turns
                // them back into ordinary columns.
                result = dataset.attr("to_dataframe")().attr("reset_index")();
                if (with_units) units = units_of_data_variables(dataset);
            } else {
                throw py::value_error("[ERROR] Unsupported data format: " + format);
            }
            if (logging) {
                log::debug("Loaded file: " + path);
                log::debug("Columns: " + py_repr(py::list(result.attr("columns"))));
                log::debug("Number of rows: " + std::to_string(py::len(result)));
                if (with_units) log::debug("Extracted units: " + py_repr(units));
            }
            return result;
        },
        [&](const Failure& failure) -> py::object {
            print_stdout("[ERROR] Failed to read file: " + path + ": " + failure.message());
            reraise(failure);
        });
    operation.finish();
    if (with_units && is_netcdf) return py::make_tuple(table, units);
    // A CSV file with no remembered units falls through to the bare table even when units were
    // asked for, so the caller must be ready for either a pair or a table.
    if (with_units && !csv_units.is_none()) return py::make_tuple(table, csv_units);
    return table;
}

}  // namespace plixa::io
