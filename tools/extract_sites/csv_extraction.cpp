// Station metadata of CSV observation files.
#include <cmath>

#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "station_extraction.hpp"
#include "station_merge.hpp"
#include "station_tables.hpp"
#include "station_text.hpp"

namespace plixa::extract_sites {
namespace {

// Header names tried per field, in order; the first the file holds is used.
const std::vector<const char*> kIdColumns = {"SITE_ID", "site_id", "NADPID", "SITE_NUM"};
const std::vector<const char*> kNameColumns = {"SITE_NAME", "site_name", "site_name_long"};
const std::vector<const char*> kLatColumns = {"LATITUDE", "latitude", "LAT", "lat"};
// Names are matched exactly, letter case included, which is why both spellings are listed; a
// header such as Longitude finds no match.
const std::vector<const char*> kLonColumns = {"LONGITUDE", "longitude", "LON", "lon"};
const std::vector<const char*> kAltColumns = {"ELEVATION", "elevation", "ALTITUDE", "altitude"};

// pandas' default missing-value markers (read_csv's na_values).
const char* const kMissingMarkers[] = {"",     "#N/A", "#N/A N/A", "#NA",     "-1.#IND", "-1.#QNAN",
                                       "-NaN", "-nan", "1.#IND",   "1.#QNAN", "<NA>",    "N/A",
                                       "NA",   "NULL", "NaN",      "n/a",     "nan",     "null"};

py::list names_of(std::initializer_list<const std::vector<const char*>*> lists) {
    py::list names;
    for (const auto* list : lists)
        for (const char* name : *list) names.append(name);
    return names;
}

// The order of the aliases decides, not the order of the file's columns: with both lat and
// LATITUDE in the header, LATITUDE is taken. Null means that none is there, and numbers_at turns
// that into a column of missing values.
const char* first_present(const std::vector<const char*>& aliases, const py::set& header) {
    for (const char* name : aliases)
        if (header.contains(name)) return name;
    return nullptr;
}

// The values of a numeric column at `rows` as float64. A column that pandas
// read as numbers is taken as it is; in a column holding text cells, each
// cell is read as a number, and one that is not a number is missing
// (counted in `not_numbers`).
Array<double> numbers_at(py::handle table, const char* column, const std::vector<std::size_t>& rows,
                         std::size_t& not_numbers) {
    if (column == nullptr) return missing_values(rows.size());
    py::object values = column_values(table, column);
    Array<double> result(static_cast<py::ssize_t>(rows.size()));
    double* out = result.mutable_data();
    // Cell by cell reading is for NumPy arrays of kind 'O', which hold Python objects; other
    // results go through float_values in one piece.
    if (!py::isinstance<py::array>(values) ||
        py::reinterpret_borrow<py::array>(values).dtype().kind() != 'O') {
        Array<double> numbers = float_values(values, table, column);
        const double* in = numbers.data();
        // in is indexed by table row and out by station: rows {0, 3} give out[0] = in[0] and
        // out[1] = in[3].
        for (std::size_t i = 0; i < rows.size(); ++i) out[i] = in[rows[i]];
        return result;
    }
    ObjectColumn cells = object_column(values);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PyObject* cell = cells[rows[i]];
        std::string_view text;
        // A missing cell reaches no assignment below, so it keeps this NaN and is not counted in
        // not_numbers.
        double value = NAN;
        if (text_view(cell, text)) {
            if (!parse_number(text, value)) {
                value = NAN;
                ++not_numbers;
            }
        } else if (!is_missing_cell(cell)) {
            value = as_double(cell);
        }
        out[i] = value;
    }
    return result;
}

}  // namespace

// Reads those of columns that the file has. The ones also in text_columns are read as str without
// missing-value markers, so an identifier 0012 keeps its zeros, NA stays text and a blank cell is
// an empty string; the others get the markers above, and pandas chooses their type.
py::object read_station_csv(const std::string& path, py::handle columns, py::handle text_columns) {
    py::list markers;
    for (const char* marker : kMissingMarkers) markers.append(marker);
    py::set wanted(py::reinterpret_borrow<py::object>(columns));
    py::set texts(py::reinterpret_borrow<py::object>(text_columns));
    py::dict dtypes, missing;
    for (py::handle name : wanted) {
        if (texts.contains(name))
            dtypes[name] = py::str("str");
        else
            missing[name] = markers;
    }
    // read_csv raises ValueError for a usecols list naming a column the file lacks. A callable is
    // asked about the names in the header instead, so absent aliases do no harm.
    py::object selected =
        py::cpp_function([wanted](py::handle name) { return wanted.contains(name); });
    return cached_attr("pandas", "read_csv")(
        str_from_utf8(path), py::arg("usecols") = selected, py::arg("dtype") = dtypes,
        py::arg("keep_default_na") = false, py::arg("na_values") = missing,
        py::arg("encoding") = "utf-8");
}

// Reduces the table to the rows picked by first_row_per_station; identifiers, names and
// coordinates are then read through those same row numbers, so entry i of each belongs to table
// row rows[i]. Only the identifier column is required.
py::object stations_from_csv_table(py::handle table, const std::string& file_name) {
    py::set header(table.attr("columns"));
    const char* id_column = first_present(kIdColumns, header);
    if (id_column == nullptr) {
        log::debug("  No station ID column found in " + file_name);
        return empty_station_table();
    }
    ObjectColumn ids = object_column(column_values(table, id_column));
    std::vector<std::string_view> views(ids.size);
    for (std::size_t i = 0; i < ids.size; ++i)
        if (!text_view(ids[i], views[i])) views[i] = {};  // a missing cell
    std::vector<std::size_t> rows;
    // The lambda touches views and rows and no Python object, which is what allows it to run
    // without the GIL; the cells must be turned into views before this point.
    run_without_gil(views.size(), [&] { rows = first_row_per_station(views); });

    std::vector<PyObject*> kept_ids(rows.size()), kept_names(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) kept_ids[i] = ids[rows[i]];
    const char* name_column = first_present(kNameColumns, header);
    // Declared outside the if because kept_names holds bare pointers to its cells, with no
    // reference taken, up to the call of station_table.
    ObjectColumn names;
    if (name_column != nullptr) names = object_column(column_values(table, name_column));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string_view name;
        // A station without a name is listed under its identifier.
        bool named = name_column != nullptr && text_view(names[rows[i]], name) && !name.empty();
        kept_names[i] = named ? names[rows[i]] : kept_ids[i];
    }

    // One count for the three columns, giving one warning per file: a kept station with unreadable
    // text in both latitude and longitude adds 2.
    std::size_t not_numbers = 0;
    Array<double> lat = numbers_at(table, first_present(kLatColumns, header), rows, not_numbers);
    Array<double> lon = numbers_at(table, first_present(kLonColumns, header), rows, not_numbers);
    Array<double> alt = numbers_at(table, first_present(kAltColumns, header), rows, not_numbers);
    if (not_numbers > 0)
        log::warning("  " + std::to_string(not_numbers) + " coordinate or altitude value(s) in " +
                     file_name + " are not numbers and were read as missing");

    return station_table(kept_ids, kept_names, lat.data(), lon.data(), alt.data(), &rows);
}

py::object read_observation_csv(const std::string& csv_file) {
    // Kept for the process's lifetime (never destroyed after the interpreter
    // has gone).
    static const py::list* columns = new py::list(
        names_of({&kIdColumns, &kNameColumns, &kLatColumns, &kLonColumns, &kAltColumns}));
    static const py::list* texts = new py::list(names_of({&kIdColumns, &kNameColumns}));
    return read_station_csv(csv_file, *columns, *texts);
}

// A failure while reading or extracting gives an empty station table and a debug message, the same
// result as for a file without an identifier column.
py::object extract_sites_from_csv(const std::string& csv_file) {
    std::string file_name = file_name_of(csv_file);
    return guarded(
        [&] { return stations_from_csv_table(read_observation_csv(csv_file), file_name); },
        [&](const Failure& failure) {
            log::debug("  Error extracting from CSV " + file_name + ": " + failure.message());
            return empty_station_table();
        });
}

// nrows=0 reads the header row and no data. pandas renames repeated headers, so x, x comes back as
// x, x.1. When the read fails, the result is empty.
std::vector<std::string> csv_column_names(const std::string& path) {
    std::vector<std::string> names;
    guarded(
        [&] {
            py::object header = cached_attr("pandas", "read_csv")(
                str_from_utf8(path), py::arg("nrows") = 0, py::arg("encoding") = "utf-8",
                py::arg("encoding_errors") = "surrogateescape");
            for (py::handle column : header.attr("columns")) names.push_back(py_str(column));
        },
        [&](const Failure& failure) {
            log::debug("  Error reading the header of " + file_name_of(path) + ": " +
                       failure.message());
        });
    return names;
}

}  // namespace plixa::extract_sites
