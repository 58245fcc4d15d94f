/*
 * Fills in station names and altitudes from a metadata CSV, matching rows by the text of site_id.
 * enrich_with_metadata checks the file and guards the work; enriched_table maps each identifier to
 * its first metadata row, then walks the stations once and builds new name and altitude columns.
 * The stations keep their number and order. If the file or a site_id column is missing, or the
 * guarded work fails, the table passed in is returned unchanged.
 */
#include "enrichment.hpp"

#include <cmath>
#include <unordered_map>

#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/utf8.hpp"
#include "station_extraction.hpp"
#include "station_tables.hpp"
#include "station_text.hpp"

namespace plixa::extract_sites {
namespace {

// Underscores of a name become blanks ("Hill_Top" -> "Hill Top").
py::object blanks_for_underscores(PyObject* name) {
    // The caller must pass a Python string, since the result of text_view is not tested. Replacing
    // single bytes is sound because "_" never occurs inside a multi-byte UTF-8 character.
    std::string_view text;
    text_view(name, text);
    if (text.find('_') == std::string_view::npos) return py::reinterpret_borrow<py::object>(name);
    std::string changed(text);
    for (char& c : changed)
        if (c == '_') c = ' ';
    return py::str(changed);
}

// The metadata file's altitude column at its rows as numbers (a cell that
// is not a number is missing, counted in `not_numbers`).
std::vector<double> metadata_altitudes(py::handle metadata, std::size_t& not_numbers) {
    py::object series = column_of(metadata, "altitude");
    std::size_t n = row_count(metadata);
    std::vector<double> values(n, NAN);
    // Kind "O" is a column of Python objects, which may mix texts and numbers. Other columns are
    // copied whole, with nothing to count as not a number.
    if (series.attr("dtype").attr("kind").cast<std::string>() != "O") {
        Array<double> numbers = series_values(series);
        values.assign(numbers.data(), numbers.data() + n);
        return values;
    }
    ObjectColumn cells = object_column(series);
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view text;
        if (text_view(cells[i], text)) {
            // "12.5" gives 12.5, while "high" gives NaN and is counted. A missing cell keeps the
            // NaN it started with and is not counted.
            if (!parse_number(text, values[i])) {
                values[i] = NAN;
                ++not_numbers;
            }
        } else if (!is_missing_cell(cells[i])) {
            values[i] = as_double(cells[i]);
        }
    }
    return values;
}

py::object enriched_table(py::handle stations, const std::string& metadata_file) {
    py::list columns;
    for (const char* name : {"site_id", "site_name", "altitude"}) columns.append(name);
    py::list texts;
    texts.append("site_id");
    texts.append("site_name");
    py::object metadata = read_station_csv(metadata_file, columns, texts);
    if (!has_column(metadata, "site_id")) {
        log::warning("Metadata file missing 'site_id' column, skipping enrichment");
        return py::reinterpret_borrow<py::object>(stations);
    }
    if (!has_column(stations, "site_id")) {
        log::warning("Stations DataFrame missing 'site_id' column, skipping enrichment");
        return py::reinterpret_borrow<py::object>(stations);
    }
    std::string file_name = file_name_of(metadata_file);

    // The first row of each identifier; later repeats are ignored.
    ObjectColumn meta_ids = object_column(column_values(metadata, "site_id"));
    // The keys are views and own no text, so meta_ids must stay alive as long as the map is used.
    std::unordered_map<std::string_view, std::size_t> meta_row;
    std::size_t repeated = 0;
    for (std::size_t i = 0; i < meta_ids.size; ++i) {
        std::string_view id;
        if (!text_view(meta_ids[i], id) || id.empty()) continue;
        // emplace leaves an existing entry alone, so the identifiers A, B, A map A to row 0 and B
        // to row 1, with one repeat counted.
        if (!meta_row.emplace(id, i).second) ++repeated;
    }
    if (repeated > 0)
        log::warning("  " + std::to_string(repeated) + " repeated site_id row(s) in " + file_name +
                     " ignored; the first row of each station is used");

    bool meta_has_names = has_column(metadata, "site_name");
    bool meta_has_altitude = has_column(metadata, "altitude");
    ObjectColumn meta_names;
    if (meta_has_names) meta_names = object_column(column_values(metadata, "site_name"));
    std::size_t not_numbers = 0;
    std::vector<double> meta_alt;
    if (meta_has_altitude) meta_alt = metadata_altitudes(metadata, not_numbers);
    if (not_numbers > 0)
        log::warning("  " + std::to_string(not_numbers) + " altitude value(s) in " + file_name +
                     " are not numbers and were read as missing");

    std::size_t n = row_count(stations);
    ObjectColumn ids = object_column(column_values(stations, "site_id"));
    bool has_names = has_column(stations, "site_name");
    bool has_altitude = has_column(stations, "altitude");
    ObjectColumn names;
    if (has_names) names = object_column(column_values(stations, "site_name"));
    // Without an altitude column each station starts at NaN, which lets the loop below treat both
    // cases alike.
    Array<double> alt = has_altitude ? float_column(stations, "altitude") : missing_values(n);

    std::vector<py::object> new_names;
    new_names.reserve(n);
    Array<double> new_alt(static_cast<py::ssize_t>(n));
    std::size_t matched = 0;
    py::object missing = py::reinterpret_borrow<py::object>(cached_attr("numpy", "nan"));
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view id;
        // A station whose identifier is not text matches nothing, but it still gets a row in the
        // result.
        auto found = text_view(ids[i], id) ? meta_row.find(id) : meta_row.end();
        bool match = found != meta_row.end();
        matched += match;
        // A name from the metadata file wins where it has one.
        PyObject* name = has_names ? names[i] : missing.ptr();
        std::string_view meta_name;
        if (match && meta_has_names && text_view(meta_names[found->second], meta_name) &&
            !meta_name.empty())
            name = meta_names[found->second];
        // A cell that is not text becomes NaN. Underscores are replaced in the station's own names
        // too, not only in those taken from the metadata.
        new_names.push_back(PyUnicode_Check(name) ? blanks_for_underscores(name) : missing);
        // With both altitudes a metadata altitude wins, zero included; an
        // altitude of 0 that stands alone means "unknown".
        double meta_value = match && meta_has_altitude ? meta_alt[found->second] : NAN;
        double own = alt.data()[i];
        double altitude = !std::isnan(meta_value) ? meta_value : own;
        // If both tables have the column, a metadata 0 over an own 120 stays 0. If the metadata
        // value is missing and the own one is 0, or only one table has the column and gives 0, the
        // result is NaN.
        if (!(has_altitude && meta_has_altitude && !std::isnan(meta_value)) && altitude == 0.0)
            altitude = NAN;
        new_alt.mutable_data()[i] = altitude;
    }

    std::vector<PyObject*> name_cells(n);
    // These are borrowed pointers; new_names holds the references and has to outlive the call that
    // builds the array.
    for (std::size_t i = 0; i < n; ++i) name_cells[i] = new_names[i].ptr();
    // reset_index returns a new table, so the column assignments below do not touch the caller's.
    py::object enriched = stations.attr("reset_index")(py::arg("drop") = true);
    // The column is written if either table had it, so enrichment can add a column the stations
    // lacked.
    if (has_names || meta_has_names) enriched[py::str("site_name")] = object_array(name_cells);
    if (has_altitude || meta_has_altitude) enriched[py::str("altitude")] = new_alt;

    // The station table's columns first, in their usual order, then others.
    py::list order;
    py::list present = enriched.attr("columns").attr("tolist")();
    for (const char* name : kStationColumns)
        if (present.contains(name)) order.append(name);
    for (py::handle name : present)
        if (!order.contains(name)) order.append(name);
    enriched = enriched[order];

    // Counts identifiers found in the metadata, even where the row brought no new name or
    // altitude.
    log::info("  Enriched with metadata: " + std::to_string(matched) + "/" + std::to_string(n) +
              " stations matched");
    return enriched;
}

}  // namespace

py::object enrich_with_metadata(py::handle stations, const std::string& metadata_file) {
    // isfile is false for a directory as well, so that case also ends in this warning.
    if (!truthy(cached_attr("os.path", "isfile")(str_from_utf8(metadata_file)))) {
        log::warning("Metadata file not found: " + metadata_file);
        return py::reinterpret_borrow<py::object>(stations);
    }
    // A failure costs only the enrichment: it is logged and the run goes on with the stations as
    // they were.
    return guarded([&] { return enriched_table(stations, metadata_file); },
                   [&](const Failure& failure) {
                       log::warning("Error enriching with metadata: " + failure.message());
                       return py::reinterpret_borrow<py::object>(stations);
                   });
}

}  // namespace plixa::extract_sites
