/*
 * Turns a list of records into a table and writes it as CSV or NetCDF, and reads either form back
 * into a table with plain columns. Saving settles the format word first, then brings the station
 * key to one name, since the NetCDF branch indexes the table by `station_id` and `time`. Loading
 * goes by the file's extension instead. Bad input ends in a printed line and None, while errors
 * from pandas or xarray pass through to the caller.
 */
#include "matched_files.hpp"

#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::matched {
namespace {

enum class MatchedFormat { csv, netcdf, unknown };

// Anything that is not text, None included, is reported as unknown rather than raised, so the
// caller can print its message.
MatchedFormat matched_format(const py::object& word) {
    if (!is_text(word)) return MatchedFormat::unknown;
    std::string lower = py_lower(utf8_bytes(word));
    if (lower == "csv") return MatchedFormat::csv;
    if (lower == "nc" || lower == "netcdf") return MatchedFormat::netcdf;
    return MatchedFormat::unknown;
}

// The records as the table takes them. The station key is `station_id`;
// records built with the station layer's `site_id` instead get it under that
// name, in the same place, so that every matched file pairs on the same key.
// The caller's records are never changed.
py::list with_station_key(const py::object& matched_list) {
    py::str station_id("station_id"), site_id("site_id");
    py::list records;
    for (auto record : matched_list) {
        // The dict test comes first because the key lookups rely on it. A record that already has
        // `station_id` passes through as it is, even if it also has `site_id`.
        bool renamed = py::isinstance<py::dict>(record) && record.contains(site_id) &&
                       !record.contains(station_id);
        if (!renamed) {
            records.append(record);
            continue;
        }
        // Rebuilding in iteration order keeps the column order: {"site_id": "A1", "time": t}
        // becomes {"station_id": "A1", "time": t}. The values themselves are shared with the
        // caller's record, not copied.
        py::dict copy;
        for (auto item : py::reinterpret_borrow<py::dict>(record)) {
            bool is_site = PyObject_RichCompareBool(item.first.ptr(), site_id.ptr(), Py_EQ) == 1;
            copy[is_site ? py::handle(station_id) : item.first] = item.second;
        }
        records.append(copy);
    }
    return records;
}

py::object read_matched_csv(const std::string& file_name) {
    py::handle read_csv = cached_attr("pandas", "read_csv");
    py::str path = str_from_utf8(file_name);
    // Reads the column names alone, because pandas raises when `parse_dates` names a column that
    // the file lacks.
    py::object header = read_csv(path, py::arg("nrows") = 0);
    if (!header.attr("columns").contains("time")) return read_csv(path);
    py::list dates;
    dates.append("time");
    return read_csv(path, py::arg("parse_dates") = dates);
}

py::object read_matched_netcdf(const std::string& file_name) {
    py::str path = str_from_utf8(file_name);
    // The dimensions come back as the index of the frame; `reset_index` makes them ordinary
    // columns, as they are in the CSV form.
    return load_netcdf_dataset(path).attr("to_dataframe")().attr("reset_index")();
}

}  // namespace

py::object save_matched_data(const py::object& matched_list, const py::object& output_base,
                             const py::object& save_data_format, bool debug) {
    const bool logging = debug;
    OperationLog operation("save_matched_data", logging);
    // None is stopped here as well as an empty list, and before the format word is looked at.
    if (!truthy(matched_list)) {
        print_stdout("[WARN] No matched data to save.");
        return py::none();
    }
    MatchedFormat format = matched_format(save_data_format);
    if (format == MatchedFormat::unknown) {
        print_stdout("[ERROR] Unsupported matched data format: " + py_repr(save_data_format) +
                     " (use 'csv' or 'nc'). Nothing saved to " + py_str(output_base) + ".");
        return py::none();
    }
    py::object table =
        cached_attr("pandas", "DataFrame")(with_station_key(matched_list)).attr("copy")();
    // The extension is always added, never replaced: a base of "o3.csv" is saved as "o3.csv.csv".
    std::string base = py_str(output_base);
    std::string file_name;
    if (format == MatchedFormat::csv) {
        file_name = base + ".csv";
        // The lambda has to write to the path it is handed, not to `file_name`, which is only the
        // final name.
        write_replacing(file_name, [&](const std::string& temporary) {
            table.attr("to_csv")(str_from_utf8(temporary), py::arg("index") = false);
        });
    } else {
        // The two keys become the dimensions of a full grid. With records for A at t1 and t2 but B
        // only at t1, the pair (B, t2) is filled with a missing value and is read back as a fourth
        // row. Two records with the same station and time make xarray raise.
        py::list keys;
        keys.append("station_id");
        keys.append("time");
        py::object dataset =
            cached_attr("xarray", "Dataset").attr("from_dataframe")(table.attr("set_index")(keys));
        file_name = base + ".nc";
        write_netcdf_replacing(dataset, file_name);
    }
    if (logging) log::debug("Saved matched data to " + file_name);
    operation.finish();
    return py::none();
}

py::object load_matched_data(const py::object& file_path, bool debug) {
    const bool logging = debug;
    OperationLog operation("load_matched_data", logging);
    std::string path = py_str(file_path);
    // Runs before the extension test, so a missing file is reported as missing whatever its
    // extension; a directory also counts as not found.
    if (!cached_attr("os.path", "isfile")(file_path).cast<bool>()) {
        print_stdout("[ERROR] Matched data file not found: " + path);
        return py::none();
    }
    py::object table;
    // The path is not lower-cased here, unlike the format word when saving.
    if (ends_with(path, ".csv")) {
        table = read_matched_csv(path);
    } else if (ends_with(path, ".nc")) {
        table = read_matched_netcdf(path);
    } else {
        print_stdout("[ERROR] Unsupported file format: " + path);
        return py::none();
    }
    if (logging) log::debug("Loaded matched data: " + path);
    operation.finish();
    return table.attr("copy")();
}

}  // namespace plixa::matched
