/*
 * Turns a station list file into a Python list of station dicts, either from a CSV table read by
 * pandas or from a text file of named latitude and longitude arrays. Both readers choose the
 * encoding from the raw bytes, collect stations in file order along with their positions, and end
 * in name_stations, which makes the identifiers unique. Positions must run parallel to the
 * records, because fallback names are built from them. An exception in the reading body becomes a
 * logged error, and the records gathered by then are returned.
 */
#include "station_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dataset_support.hpp"
#include "number_list.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "station_names.hpp"

namespace plixa::stations {

namespace {

const char* const kRequiredColumns[] = {"Site ID", "Site Name", "Latitude", "Longitude",
                                        "Altitude (m)"};

// Header cells may start with comment marks: "# Site ID" loses its outer blanks, then the leading
// '#' characters, and the second strip removes the blank left behind them. A '#' further inside
// the name stays.
std::string clean_column(const std::string& name) {
    std::string text = strip(name);
    std::size_t first = 0;
    while (first < text.size() && text[first] == '#') ++first;
    return strip(text.substr(first));
}

py::object record(py::object lat, py::object lon, py::object site_id, py::object site_name,
                  py::object elevation) {
    py::dict r;
    r["lat"] = lat;
    r["lon"] = lon;
    r["site_id"] = site_id;
    r["site_name"] = site_name;
    r["elevation"] = elevation;
    return std::move(r);
}

// A longitude as the station lists give it: plus 360 when negative.
py::object shifted_longitude(double lon) { return py::float_(lon < 0.0 ? lon + 360.0 : lon); }

bool missing(py::handle value) { return truthy(cached_attr("pandas", "isna")(value)); }

// Turns the NaN that pandas puts in an empty text cell into None, which is what name_stations
// tests to find a station without an identifier. A missing number stays a float NaN instead, see
// number_cell.
py::object text_cell(py::handle value) {
    return missing(value) ? py::none() : py::reinterpret_borrow<py::object>(value);
}

py::object number_cell(py::handle value) {
    return missing(value) ? py::float_(std::nan("")) : to_float(value);
}

// Every station of a list gets an identifier of its own, so that the series
// of two stations never join as one: a station without one is named by its
// position in the list (`positions[k]` is record k's), as stations of
// observation files without identifiers are; an identifier the list repeats
// takes a suffix at its later stations, named in one warning.
void name_stations(py::list& records, const std::vector<std::size_t>& positions,
                   py::handle station_file) {
    std::vector<std::optional<std::string>> ids;
    for (py::handle r : records) {
        py::object id = r["site_id"];
        ids.push_back(id.is_none() ? std::nullopt
                                   : std::optional<std::string>(utf8_bytes(py::str(id))));
    }
    const std::vector<std::string> repeated = repeated_identifiers(ids);
    if (!repeated.empty())
        log::warning(
            "Station identifiers repeated in " + py_str(station_file) +
            " (their later stations take the suffixes _1, _2, ...): " + capped_list(repeated, 20));
    const std::vector<std::string> names = unique_identifiers(ids, positions);
    // Writes back just the names that changed, so a station that keeps its identifier also keeps
    // the original Python object.
    for (std::size_t k = 0; k < names.size(); ++k)
        if (!ids[k] || *ids[k] != names[k]) records[k]["site_id"] = str_from_utf8(names[k]);
}

// The encoding of a station list: UTF-8, or Latin-1 for a list whose bytes
// are not UTF-8 (lists that other tools write in Latin-1 are common), said in
// one warning naming the file; every station is kept either way.
const char* list_encoding(const std::string& bytes, py::handle path) {
    const std::optional<std::size_t> bad = first_invalid_utf8(bytes);
    if (!bad) return "utf-8";
    static const char* const kHex = "0123456789abcdef";
    // A plain char may be signed, and a byte above 0x7f would then give a negative index into
    // kHex. For 0xe9 the high half, 14, picks 'e' and the low half, 9, picks '9'.
    const unsigned char byte = static_cast<unsigned char>(bytes[*bad]);
    log::warning("Station list " + py_str(path) + " is not UTF-8 text (byte 0x" + kHex[byte >> 4] +
                 kHex[byte & 15] + " at position " + std::to_string(*bad) + "); read as Latin-1");
    return "latin-1";
}

}  // namespace

py::list read_stations_from_csv(py::handle station_file, bool debug) {
    OperationLog op("read_stations_from_csv", debug);
    if (debug) log::debug("Reading station metadata from CSV: " + py_str(station_file));
    // Declared outside the guarded body so that stations appended before an exception are still
    // returned.
    py::list records;
    const bool read = guarded(
        [&] {
            py::handle read_csv = cached_attr("pandas", "read_csv");
            const char* encoding = list_encoding(read_file(station_file), station_file);
            // The separator is sniffed on the header line. Identifiers stay
            // text as written ("001234"); an empty identifier stays missing.
            py::object header =
                read_csv(station_file, py::arg("sep") = py::none(), py::arg("engine") = "python",
                         py::arg("nrows") = 0, py::arg("encoding") = encoding);
            // The header is read first because dtype and na_values are keyed by the column names
            // as the file writes them, while the identifier column is recognised by its cleaned
            // name.
            std::vector<std::string> raw, cleaned;
            for (py::handle name : header.attr("columns")) {
                raw.push_back(py::str(name));
                cleaned.push_back(clean_column(raw.back()));
            }
            py::dict dtype, na_values;
            // keep_default_na is switched off below, so pandas knows just the missing markers
            // given per column. The other columns get its usual set back here; Site ID gets the
            // empty text alone, so an identifier written "NA" stays text.
            py::list default_na(py::reinterpret_borrow<py::object>(
                cached_attr("pandas._libs.parsers", "STR_NA_VALUES")));
            for (std::size_t k = 0; k < raw.size(); ++k) {
                if (cleaned[k] == "Site ID") {
                    dtype[py::str(raw[k])] = py::str("str");
                    na_values[py::str(raw[k])] = py::make_tuple("");
                } else {
                    na_values[py::str(raw[k])] = default_na;
                }
            }
            py::object table =
                read_csv(station_file, py::arg("sep") = py::none(), py::arg("engine") = "python",
                         py::arg("dtype") = dtype, py::arg("keep_default_na") = false,
                         py::arg("na_values") = na_values, py::arg("encoding") = encoding);
            py::list names;
            for (py::handle name : table.attr("columns"))
                names.append(py::str(clean_column(py::str(name))));
            table.attr("columns") = names;
            std::vector<std::string> found;
            for (py::handle name : names) found.push_back(py::str(name));
            if (debug) log::debug("Columns after cleaning: " + list_repr(found));
            // The match is exact, case included. The first absent column ends the read with one
            // error, an empty list and no op.finish().
            for (const char* column : kRequiredColumns) {
                if (std::find(found.begin(), found.end(), column) != found.end()) continue;
                log::error("Missing required columns in station CSV: " + py_str(station_file));
                log::debug("Found columns: " + list_repr(found));
                return false;
            }
            py::list ids = table["Site ID"].attr("tolist")();
            py::list site_names = table["Site Name"].attr("tolist")();
            py::list lats = table["Latitude"].attr("tolist")();
            py::list lons = table["Longitude"].attr("tolist")();
            py::list heights = table["Altitude (m)"].attr("tolist")();
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // A station lacking either coordinate is dropped, while a missing name, identifier
                // or height is tolerated.
                if (missing(lats[i]) || missing(lons[i])) continue;
                records.append(record(to_float(lats[i]), shifted_longitude(as_double(lons[i])),
                                      text_cell(ids[i]), text_cell(site_names[i]),
                                      number_cell(heights[i])));
                // Keeps the row number, not the record number: if row 1 has no latitude and row 2
                // no identifier, row 2 becomes record 1 but is named from position 2, "S002".
                positions.push_back(i);
            }
            name_stations(records, positions, station_file);
            return true;
        },
        [&](const Failure& failure) {
            // Returning true lets the function go on after a failure, so op.finish() still runs
            // with the records read so far.
            log::error("Failed to read CSV: " + failure.message());
            return true;
        });
    if (!read) return records;
    if (debug) log::debug("Read " + std::to_string(records.size()) + " stations from CSV.");
    op.finish();
    return records;
}

// ---------------------------------------------------------------- TXT

namespace {

// The file's lines as Python's text mode reads them (UTF-8, else Latin-1 as
// list_encoding says; universal newlines), without their line ends.
std::vector<std::string> text_lines(py::handle path) {
    const std::string bytes = read_file(path);
    // Decoding in Python and converting back leaves UTF-8 in the string whichever encoding the
    // file had, so the bytes '\n' and '\r' cannot turn up inside a longer character.
    const std::string text = py::str(py::bytes(bytes).attr("decode")(list_encoding(bytes, path)));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            // Skips the '\n' of a "\r\n" pair, which would otherwise add an empty line: "a\r\nb"
            // gives "a" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// strchr also finds the terminating zero, so a NUL character in the text is dropped along with the
// listed ones.
std::string without(const std::string& text, const char* removed) {
    std::string out;
    for (char c : text)
        if (!std::strchr(removed, c)) out.push_back(c);
    return out;
}

std::string rstrip_dollars(std::string text) {
    while (!text.empty() && text.back() == '$') text.pop_back();
    return text;
}

// The list of a block whose first line is lines[at]; `at` moves to the
// block's last line.
std::vector<double> extract_array(const std::vector<std::string>& lines, std::size_t& at) {
    const std::string& first_line = lines[at];
    const std::size_t equals = first_line.find('=');
    if (equals == std::string::npos)
        throw py::value_error("no '=' in the array line: " + strip(first_line));
    std::string collected = rstrip_dollars(strip(first_line.substr(equals + 1)));
    // Nothing is put between the joined pieces: "[1.5, $" followed by "2.5]" becomes "[1.5, 2.5]".
    // An array closed on its first line leaves `at` alone; otherwise the caller's loop resumes
    // after the line holding ']'.
    while (collected.find(']') == std::string::npos) {
        if (++at >= lines.size())
            throw py::value_error("the array reaches the end of the file without ']'");
        collected += rstrip_dollars(strip(lines[at]));
    }
    std::vector<double> numbers;
    std::string error;
    if (!parse_number_list(collected, numbers, error))
        throw py::value_error("not a list of numbers: " + error);
    return numbers;
}

}  // namespace

py::list read_stations_from_txt(py::handle station_file, py::handle network, py::handle suffix,
                                py::handle data_type, bool debug) {
    // Evaluated before the guarded body, so an exception over data_type reaches the caller rather
    // than the log.
    const std::string type = py_lower(require_text(data_type, "lower"));
    OperationLog op("read_stations_from_txt", debug);
    if (debug) log::debug("Reading station coordinates from TXT: " + py_str(station_file));
    // "Wet Deposition" with network "net" and suffix "x" leads to the key "lat_wet_net_x"; a type
    // other than these two adds no prefix.
    const std::string prefix = type == "wet deposition"  ? "wet_"
                               : type == "concentration" ? "con_"
                                                         : "";
    const std::string tail = prefix + py_str(network) + "_" + py_str(suffix);
    const std::string lat_name = "lat_" + tail, lon_name = "lon_" + tail;
    if (debug) {
        log::debug("Expecting latitude key: " + lat_name);
        log::debug("Expecting longitude key: " + lon_name);
    }
    py::list records;
    const bool finished = guarded(
        [&] {
            const std::vector<std::string> lines = text_lines(station_file);
            std::vector<double> lats, lons;
            for (std::size_t at = 0; at < lines.size(); ++at) {
                const std::string stripped = strip(lines[at]);
                if (stripped.empty() || stripped[0] == '#') continue;
                // Blanks and '$' go for the name test alone, so "lat_net_x = [1, $" yields
                // "lat_net_x"; extract_array reads the untouched line. Without '=' the whole line
                // counts as the name.
                const std::string cleaned = without(stripped, " $");
                const std::string name = cleaned.substr(0, cleaned.find('='));
                // A later block of the same name replaces the earlier one, since the whole vector
                // is assigned.
                if (name == lat_name)
                    lats = extract_array(lines, at);
                else if (name == lon_name)
                    lons = extract_array(lines, at);
            }
            if (!lats.empty() && !lons.empty()) {
                // Stations are paired by index, so unequal lengths give no stations at all;
                // returning false also leaves out op.finish().
                if (lats.size() != lons.size()) {
                    log::error("Latitude and longitude arrays have different lengths in " +
                               py_str(station_file));
                    return false;
                }
                std::vector<std::size_t> positions;
                for (std::size_t i = 0; i < lats.size(); ++i) {
                    // This format carries no identifiers, so name_stations calls the stations
                    // S000, S001, ... by array index. Elevation is None here, not NaN as for an
                    // empty CSV cell.
                    records.append(record(py::float_(lats[i]), shifted_longitude(lons[i]),
                                          py::none(), py::none(), py::none()));
                    positions.push_back(i);
                }
                name_stations(records, positions, station_file);
                if (debug)
                    log::debug("Read " + std::to_string(records.size()) + " stations from TXT.");
            } else {
                log::error("No valid lat/lon arrays found in " + py_str(station_file));
                if (debug) {
                    log::debug("Available lines in file:");
                    for (const std::string& line : lines) log::debug(strip(line));
                }
            }
            return true;
        },
        [&](const Failure& failure) {
            log::error("Failed to read TXT: " + failure.message());
            return true;
        });
    if (finished) op.finish();
    return records;
}

}  // namespace plixa::stations
