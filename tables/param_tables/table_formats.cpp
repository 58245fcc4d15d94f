#include "table_formats.hpp"

#include "csv_rows.hpp"
#include "table_text.hpp"

namespace plixa::tables {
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
        if (!keep(line.text)) continue;
        if (!open) first_line = line.number;
        open = true;
        if (!record.feed(line.text, line.has_newline)) continue;
        open = false;
        bool go_on = on_record(record, first_line);
        record.clear();
        if (!go_on) return;
    }
    if (open && record.finish()) on_record(record, first_line);
}

std::string fields_text(size_t count) {
    return std::to_string(count) + (count == 1 ? " field" : " fields");
}

std::string missing_value(size_t line, const CsvRecord& row, std::string_view column) {
    return "line " + std::to_string(line) + ": the row has " + fields_text(row.size()) +
           " and no value for the column '" + std::string(column) + "'";
}

// The value a loader trims: an absent column reads as the empty text, a
// missing value stops the read.
bool trimmed_value(const CsvRecord& row, const HeaderColumns& header, std::string_view column,
                   size_t line, std::string& out, std::optional<std::string>& failure) {
    RowValue value = row_value(row, header, column);
    if (value.kind == RowValue::kMissing) {
        failure = missing_value(line, row, column);
        return false;
    }
    out = std::string(strip_space(value.text));
    return true;
}

std::string model_unit(std::string_view unit) { return replace_micro_signs(strip_space(unit)); }

ModelTableRead read_ifs_parameter_database(std::string_view text) {
    ModelTableRead result;
    HeaderColumns header;
    bool have_header = false;
    for_each_record(text, ';', [](std::string_view) { return true; },
                    [&](const CsvRecord& row, size_t line) {
        if (!have_header) {
            header = HeaderColumns(row);
            have_header = true;
            return true;
        }
        if (row.size() == 0) return true;
        std::string name, short_name, units, id;
        if (!trimmed_value(row, header, "Name", line, name, result.failure) ||
            !trimmed_value(row, header, "Short name", line, short_name, result.failure) ||
            !trimmed_value(row, header, "Units", line, units, result.failure) ||
            !trimmed_value(row, header, "ID", line, id, result.failure))
            return false;
        if (short_name.empty() || id.empty()) return true;
        ModelRow record;
        record.display_name = name.empty() ? short_name : name;
        record.var_id = std::move(short_name);
        record.grib_param = std::move(id);
        record.unit = units.empty() ? std::string("unknown") : model_unit(units);
        record.long_description = std::move(name);
        result.rows.push_back(std::move(record));
        return true;
    });
    return result;
}

ModelTableRead read_ifs_compo_hamm7(std::string_view text) {
    ModelTableRead result;
    HeaderColumns header;
    bool have_header = false;
    // The header's names trimmed, each with the column its value comes from;
    // a later name trimming to the same text wins.
    std::vector<std::pair<std::string, size_t>> trimmed_columns;
    auto column_of = [&](std::string_view name) -> std::optional<size_t> {
        std::optional<size_t> found;
        for (const auto& [trimmed, column] : trimmed_columns)
            if (trimmed == name) found = column;
        return found;
    };
    std::optional<size_t> name_col, long_name_col, descriptive_col, grib_col;
    std::optional<size_t> metadata_cols[4];
    static const char* const kMetadata[4] = {"number", "type", "gribsrc", "gribod"};
    for_each_record(text, ',', [](std::string_view) { return true; },
                    [&](const CsvRecord& row, size_t line) {
        if (!have_header) {
            header = HeaderColumns(row);
            have_header = true;
            for (const auto& [name, column] : header.distinct())
                trimmed_columns.emplace_back(std::string(strip_space(name)), column);
            name_col = column_of("name");
            long_name_col = column_of("long_name");
            descriptive_col = column_of("descriptive_name");
            grib_col = column_of("grib");
            for (int k = 0; k < 4; ++k) metadata_cols[k] = column_of(kMetadata[k]);
            return true;
        }
        if (row.size() == 0) return true;
        // Every value of the row is trimmed, so a row must fill every column
        // of the header and no more.
        if (row.size() != header.size()) {
            result.failure = "line " + std::to_string(line) + ": the row has " +
                             fields_text(row.size()) + ", the header has " +
                             std::to_string(header.size());
            return false;
        }
        auto value = [&](const std::optional<size_t>& column) {
            return column ? std::string(strip_space(row[*column])) : std::string();
        };
        std::string name = value(name_col), grib = value(grib_col);
        if (name.empty() || grib.empty()) return true;
        std::string long_name = value(long_name_col);
        ModelRow record;
        record.display_name = long_name.empty() ? name : long_name;
        record.long_description = descriptive_col ? value(descriptive_col) : long_name;
        record.var_id = std::move(name);
        record.grib_param = std::move(grib);
        record.unit = "kg/kg";
        for (int k = 0; k < 4; ++k) {
            std::optional<std::string> entry;
            if (metadata_cols[k]) entry = value(metadata_cols[k]);
            record.metadata.emplace_back(kMetadata[k], std::move(entry));
        }
        result.rows.push_back(std::move(record));
        return true;
    });
    return result;
}

ModelTableRead read_ifs_compo_aer(std::string_view text) {
    ModelTableRead result;
    HeaderColumns header;
    bool have_header = false;
    for_each_record(text, ',', [](std::string_view) { return true; },
                    [&](const CsvRecord& row, size_t line) {
        if (!have_header) {
            header = HeaderColumns(row);
            have_header = true;
            return true;
        }
        if (row.size() == 0) return true;
        std::string name, long_name, gribod550;
        if (!trimmed_value(row, header, "name", line, name, result.failure) ||
            !trimmed_value(row, header, "long_name", line, long_name, result.failure) ||
            !trimmed_value(row, header, "gribod550", line, gribod550, result.failure))
            return false;
        if (name.empty() || gribod550.empty()) return true;
        ModelRow record;
        record.display_name = long_name.empty() ? name : long_name;
        record.long_description = std::move(long_name);
        record.var_id = std::move(name);
        record.grib_param = std::move(gribod550);
        record.unit = "kg/kg";
        RowValue number = row_value(row, header, "number");
        std::optional<std::string> entry;
        if (number.kind == RowValue::kPresent) entry = std::string(number.text);
        record.metadata.emplace_back("number", std::move(entry));
        result.rows.push_back(std::move(record));
        return true;
    });
    return result;
}

bool is_comment(std::string_view line) {
    std::string_view text = strip_space(line);
    return !text.empty() && text.front() == '#';
}

}  // namespace

ModelTableRead read_model_table(std::string_view text, ModelFormat format) {
    switch (format) {
        case ModelFormat::kIFSParameterDatabase: return read_ifs_parameter_database(text);
        case ModelFormat::kIFSCompoHAMM7: return read_ifs_compo_hamm7(text);
        case ModelFormat::kIFSCompoAER: return read_ifs_compo_aer(text);
    }
    return {};
}

ObservationTableRead read_observation_table(std::string_view text) {
    ObservationTableRead result;
    HeaderColumns header;
    bool have_header = false;
    for_each_record(text, ',', [](std::string_view line) { return !is_comment(line); },
                    [&](const CsvRecord& row, size_t line) {
        if (!have_header) {
            header = HeaderColumns(row);
            have_header = true;
            return true;
        }
        if (row.size() == 0) return true;
        // A value the reader trims; `fallback` when the header lacks the column.
        std::optional<std::string> missing;
        auto take = [&](std::string_view column, const char* fallback) {
            RowValue value = row_value(row, header, column);
            if (value.kind == RowValue::kAbsent) return std::string(fallback);
            if (value.kind == RowValue::kMissing) {
                if (!missing) missing = std::string(column);
                return std::string();
            }
            return std::string(strip_space(value.text));
        };
        std::string variable = take("variable", "");
        std::string native_name = take("native_name", "");
        std::string unit = take("unit", "unknown");
        if (!missing && variable.empty()) return true;
        ObservationRow record;
        record.time = take("coordinate_time", "time");
        record.lat = take("coordinate_lat", "latitude");
        record.lon = take("coordinate_lon", "longitude");
        record.lev = take("coordinate_lev", "unknown");
        if (missing) {
            result.skipped.push_back(
                {line, "the row has " + fields_text(row.size()) + " and no value for the column '" +
                           *missing + "'"});
            return true;
        }
        RowValue description = row_value(row, header, "description");
        if (description.kind == RowValue::kPresent) record.description = std::string(description.text);
        record.native_name = native_name.empty() ? variable : std::move(native_name);
        record.unit = replace_micro_signs(unit);
        record.var_id = std::move(variable);
        result.rows.push_back(std::move(record));
        return true;
    });
    return result;
}

}  // namespace plixa::tables
