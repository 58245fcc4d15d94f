/*
 * Turns the text of a parameter table into rows of string views, without touching a Python object.
 * Lines are fed to one reused CSV record, and each finished record goes to the callback of the
 * reader for that format. The callback takes the first record as the header, finds its columns
 * there, then trims and filters the records after it. Values that do not lie in the input text are
 * copied into the result's arena, so the rows outlast the record. The model readers stop at the
 * first malformed row and return the rows accepted so far with the reason, while the observation
 * reader notes the row and carries on.
 */
#include "table_formats.hpp"

#include <algorithm>
#include <cstdint>

#include "csv_rows.hpp"
#include "plixa/pure/strings.hpp"
#include "table_text.hpp"

namespace plixa::param_tables {
namespace {

// Calls `on_record(record, first_line)` for every record of `text`, the
// header included. `keep(line)` false drops a line before the CSV reader sees
// it. `on_record` returns false to stop.
template <class Keep, class OnRecord>
void for_each_record(std::string_view text, char delimiter, Keep&& keep, OnRecord&& on_record) {
    TextLines lines(text);
    TextLines::Line line;
    CsvRecord record(delimiter);
    size_t first_line = 0;
    bool open = false;
    while (lines.next(line)) {
        // The filter runs before the record state is looked at, so a line it rejects is dropped
        // even in the middle of a quoted value that spans lines.
        if (!keep(line.text)) continue;
        if (!open) first_line = line.number;
        open = true;
        if (!record.feed(line.text, line.has_newline)) continue;
        open = false;
        bool go_on = on_record(record, first_line);
        // The one record is reused for the next line, so whatever a callback wants to keep must
        // have gone through its Keeper by now.
        record.clear();
        if (!go_on) return;
    }
    // Handles text that ends while a record is still open. The callback's answer is ignored
    // because no lines are left to stop.
    if (open && record.finish()) on_record(record, first_line);
}

// Used only to reserve space: "a\nb\n" gives 3 and "a\nb" gives 2. The header and dropped rows are
// counted too, and a count that is too low would cost only a reallocation.
size_t line_count(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Makes values outlive the record they were read from: views into the text
// stay, others are copied into the arena.
class Keeper {
public:
    // Holds a reference to the arena, so the result that owns it must outlive the Keeper. The
    // arena is a deque because emplace_back leaves the strings already there in place; a growing
    // vector could move short strings and break the views into them.
    Keeper(std::string_view text, std::deque<std::string>& arena) : text_(text), arena_(arena) {}

    std::string_view operator()(std::string_view value) {
        if (value.empty()) return {};
        // Addresses are compared as integers because ordering pointers into unrelated buffers has
        // no specified result. With the text at 1000 to 1050, a 10-byte value at 1040 ends at 1050
        // and stays a view; a value in any other buffer is copied.
        auto at = reinterpret_cast<uintptr_t>(value.data());
        auto begin = reinterpret_cast<uintptr_t>(text_.data());
        if (at >= begin && at + value.size() <= begin + text_.size()) return value;
        return arena_.emplace_back(value);
    }

    std::string_view unit(std::string_view value) {
        // In UTF-8 the micro sign starts with byte C2 and the Greek mu with CE, so a unit holding
        // neither byte skips the replacement. Other characters share these lead bytes, the degree
        // sign for one; such a unit just takes the slower path and ends up in the arena.
        if (value.find('\xC2') == std::string_view::npos &&
            value.find('\xCE') == std::string_view::npos)
            return (*this)(value);
        return arena_.emplace_back(replace_micro_signs(value));
    }

private:
    std::string_view text_;
    std::deque<std::string>& arena_;
};

std::string fields_text(size_t count) {
    return std::to_string(count) + (count == 1 ? " field" : " fields");
}

std::string missing_value(size_t line, const CsvRecord& row, std::string_view column) {
    return "line " + std::to_string(line) + ": the row has " + fields_text(row.size()) +
           " and no value for the column '" + std::string(column) + "'";
}

// The value a loader trims: an absent column reads as the empty text, a
// missing value stops the read.
bool trimmed_value(const CsvRecord& row, const std::optional<size_t>& column, const char* name,
                   size_t line, std::string_view& out, std::optional<std::string>& failure) {
    RowValue value = row_value(row, column);
    if (value.kind == RowValue::kMissing) {
        failure = missing_value(line, row, name);
        return false;
    }
    // The result may still point into the row, so it has to be kept before the callback returns.
    out = strip_python_space(value.text);
    return true;
}

// Reads the semicolon-separated database. A row too short for one of the four columns ends the
// read, while a complete row with an empty short name or ID is passed over silently.
ModelTableRead read_ifs_parameter_database(std::string_view text) {
    ModelTableRead result;
    result.rows.reserve(line_count(text));
    Keeper keep(text, result.arena);
    bool have_header = false;
    std::optional<size_t> name_col, short_col, units_col, id_col;
    for_each_record(
        text, ';', [](std::string_view) { return true; },
        [&](const CsvRecord& row, size_t line) {
            if (!have_header) {
                HeaderColumns header(row);
                name_col = header.index("Name");
                short_col = header.index("Short name");
                units_col = header.index("Units");
                id_col = header.index("ID");
                have_header = true;
                return true;
            }
            if (row.size() == 0) return true;
            std::string_view name, short_name, units, id;
            // The checks stop at the first missing column, so a two-field row under "Name;Short
            // name;Units;ID" reports Units. They come before the test for empty values, so a short
            // row ends the read even when its short name is empty.
            if (!trimmed_value(row, name_col, "Name", line, name, result.failure) ||
                !trimmed_value(row, short_col, "Short name", line, short_name, result.failure) ||
                !trimmed_value(row, units_col, "Units", line, units, result.failure) ||
                !trimmed_value(row, id_col, "ID", line, id, result.failure))
                return false;
            if (short_name.empty() || id.empty()) return true;
            ModelRow& record = result.rows.emplace_back();
            record.var_id = keep(short_name);
            record.long_description = keep(name);
            // An empty name makes the short name the display name but leaves the long description
            // empty.
            record.display_name = name.empty() ? record.var_id : record.long_description;
            record.grib_param = keep(id);
            // The fallback is a literal with static storage, so it needs no copy in the arena.
            record.unit = units.empty() ? std::string_view("unknown") : keep.unit(units);
            return true;
        });
    return result;
}

// Reads the HAMM7 table, whose header names are matched after trimming. It is stricter than the
// other readers about row length, but a column the header lacks is tolerated.
ModelTableRead read_ifs_compo_hamm7(std::string_view text) {
    ModelTableRead result;
    result.rows.reserve(line_count(text));
    Keeper keep(text, result.arena);
    bool have_header = false;
    size_t header_size = 0;
    // The order here is the key order of the metadata. The rows store these pointers, which stay
    // valid after the function returns because they refer to string literals.
    static const char* const kMetadata[4] = {"number", "type", "gribsrc", "gribod"};
    std::optional<size_t> name_col, long_name_col, descriptive_col, grib_col, metadata_cols[4];
    for_each_record(
        text, ',', [](std::string_view) { return true; },
        [&](const CsvRecord& row, size_t line) {
            if (!have_header) {
                HeaderColumns header(row);
                header_size = header.size();
                // The names trimmed, each with the column its value comes from; a
                // later name trimming to the same text wins.
                auto column_of = [&](std::string_view wanted) {
                    std::optional<size_t> found;
                    for (const auto& [name, column] : header.distinct())
                        if (strip_python_space(name) == wanted) found = column;
                    return found;
                };
                name_col = column_of("name");
                long_name_col = column_of("long_name");
                descriptive_col = column_of("descriptive_name");
                grib_col = column_of("grib");
                for (int k = 0; k < 4; ++k) metadata_cols[k] = column_of(kMetadata[k]);
                have_header = true;
                return true;
            }
            if (row.size() == 0) return true;
            // Every value of the row is trimmed, so a row must fill every column
            // of the header and no more.
            if (row.size() != header_size) {
                result.failure = "line " + std::to_string(line) + ": the row has " +
                                 fields_text(row.size()) + ", the header has " +
                                 std::to_string(header_size);
                return false;
            }
            auto value = [&](const std::optional<size_t>& column) {
                return column ? strip_python_space(row[*column]) : std::string_view();
            };
            std::string_view name = value(name_col), grib = value(grib_col);
            if (name.empty() || grib.empty()) return true;
            // Kept once, up front, because both the display name and the long description may
            // refer to it.
            std::string_view long_name = keep(value(long_name_col));
            ModelRow& record = result.rows.emplace_back();
            record.var_id = keep(name);
            record.display_name = long_name.empty() ? record.var_id : long_name;
            // Only an absent descriptive_name column falls back to the long name. If the column
            // exists and its cell is empty, the description is empty.
            record.long_description = descriptive_col ? keep(value(descriptive_col)) : long_name;
            record.grib_param = keep(grib);
            record.unit = "kg/kg";
            record.metadata.reserve(4);
            for (int k = 0; k < 4; ++k) {
                std::optional<std::string_view> entry;
                // An empty cell gives an empty text, and only an absent column leaves the entry
                // unset. The record builder turns the unset entry into None.
                if (metadata_cols[k]) entry = keep(value(metadata_cols[k]));
                record.metadata.emplace_back(kMetadata[k], entry);
            }
            return true;
        });
    return result;
}

// Reads the aerosol table. The name, long_name and gribod550 columns must be filled up to the
// row's length, but a missing number does not end the read.
ModelTableRead read_ifs_compo_aer(std::string_view text) {
    ModelTableRead result;
    result.rows.reserve(line_count(text));
    Keeper keep(text, result.arena);
    bool have_header = false;
    std::optional<size_t> number_col, name_col, long_name_col, grib_col;
    for_each_record(
        text, ',', [](std::string_view) { return true; },
        [&](const CsvRecord& row, size_t line) {
            if (!have_header) {
                HeaderColumns header(row);
                number_col = header.index("number");
                name_col = header.index("name");
                long_name_col = header.index("long_name");
                grib_col = header.index("gribod550");
                have_header = true;
                return true;
            }
            if (row.size() == 0) return true;
            std::string_view name, long_name, gribod550;
            if (!trimmed_value(row, name_col, "name", line, name, result.failure) ||
                !trimmed_value(row, long_name_col, "long_name", line, long_name, result.failure) ||
                !trimmed_value(row, grib_col, "gribod550", line, gribod550, result.failure))
                return false;
            if (name.empty() || gribod550.empty()) return true;
            ModelRow& record = result.rows.emplace_back();
            record.var_id = keep(name);
            record.long_description = keep(long_name);
            record.display_name = long_name.empty() ? record.var_id : record.long_description;
            record.grib_param = keep(gribod550);
            record.unit = "kg/kg";
            RowValue number = row_value(row, number_col);
            std::optional<std::string_view> entry;
            // The number is kept untrimmed, so " 3" stays " 3". An absent column and a row too
            // short to reach it both leave the entry unset.
            if (number.kind == RowValue::kPresent) entry = keep(number.text);
            record.metadata.emplace_back("number", entry);
            return true;
        });
    return result;
}

// True for "  # note" but not for "a # b" or a blank line; a blank line goes on to the CSV reader.
bool is_comment(std::string_view line) {
    std::string_view text = strip_python_space(line);
    return !text.empty() && text.front() == '#';
}

}  // namespace

ModelTableRead read_model_table(std::string_view text, ModelFormat format) {
    switch (format) {
        case ModelFormat::kIFSParameterDatabase: return read_ifs_parameter_database(text);
        case ModelFormat::kIFSCompoHAMM7: return read_ifs_compo_hamm7(text);
        case ModelFormat::kIFSCompoAER: return read_ifs_compo_aer(text);
    }
    // Reached only for a value outside the enumerators; the result then has no rows and no
    // failure.
    return {};
}

// Reads an observation network table. Short rows are collected in `skipped`, so one bad row does
// not cost the rows after it.
ObservationTableRead read_observation_table(std::string_view text) {
    ObservationTableRead result;
    result.rows.reserve(line_count(text));
    Keeper keep(text, result.arena);
    bool have_header = false;
    // The enumerators index both kNames and columns, so their order must match kNames; kColumns,
    // kept last, is the count.
    enum { kVariable, kNative, kUnit, kTime, kLat, kLon, kLev, kDescription, kColumns };
    static const char* const kNames[kColumns] = {
        "variable",       "native_name",    "unit",           "coordinate_time",
        "coordinate_lat", "coordinate_lon", "coordinate_lev", "description"};
    std::optional<size_t> columns[kColumns];
    for_each_record(
        text, ',', [](std::string_view line) { return !is_comment(line); },
        [&](const CsvRecord& row, size_t line) {
            if (!have_header) {
                HeaderColumns header(row);
                for (int k = 0; k < kColumns; ++k) columns[k] = header.index(kNames[k]);
                have_header = true;
                return true;
            }
            if (row.size() == 0) return true;
            // A value the reader trims; `fallback` when the header lacks the column.
            const char* missing = nullptr;
            auto take = [&](int column, const char* fallback) -> std::string_view {
                RowValue value = row_value(row, columns[column]);
                // The fallback stands in for a column the header lacks, not for an empty cell:
                // with a unit column present, an empty cell gives an empty unit rather than
                // "unknown".
                if (value.kind == RowValue::kAbsent) return fallback;
                if (value.kind == RowValue::kMissing) {
                    // Only the first missing column is remembered, and it is the one named in the
                    // report.
                    if (missing == nullptr) missing = kNames[column];
                    return {};
                }
                return strip_python_space(value.text);
            };
            std::string_view variable = take(kVariable, "");
            std::string_view native_name = take(kNative, "");
            std::string_view unit = take(kUnit, "unknown");
            // A row without a variable is dropped silently only if the first three columns had
            // values. The row ",x" under "variable,native_name,unit" lacks its unit, so it goes on
            // and is reported.
            if (missing == nullptr && variable.empty()) return true;
            std::string_view time = take(kTime, "time"), lat = take(kLat, "latitude"),
                             lon = take(kLon, "longitude"), lev = take(kLev, "unknown");
            if (missing != nullptr) {
                result.skipped.push_back({line, "the row has " + fields_text(row.size()) +
                                                    " and no value for the column '" + missing +
                                                    "'"});
                return true;
            }
            ObservationRow& record = result.rows.emplace_back();
            record.var_id = keep(variable);
            // The fallback reuses the very view of var_id, which lets the record builder spot the
            // case by comparing data pointers.
            record.native_name = native_name.empty() ? record.var_id : keep(native_name);
            record.unit = keep.unit(unit);
            record.time = keep(time);
            record.lat = keep(lat);
            record.lon = keep(lon);
            record.lev = keep(lev);
            // The description is not trimmed, and a row too short to reach it is still accepted
            // with an empty description.
            RowValue description = row_value(row, columns[kDescription]);
            if (description.kind == RowValue::kPresent) record.description = keep(description.text);
            return true;
        });
    return result;
}

}  // namespace plixa::param_tables
