// The file formats of the parameter tables: CSV text in, the values of the
// accepted rows out (already trimmed and normalised as the records want
// them). Pure C++; the table classes turn the rows into records.
//
// The values are views: into the text read (which must outlive the result),
// into the result's own arena, or into static storage.
#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plixa::param_tables {

enum class ModelFormat {
    kIFSParameterDatabase,  // ";"-separated; Name, Short name, Units, ID
    kIFSCompoHAMM7,         // ","-separated, names and values trimmed
    kIFSCompoAER,           // ","-separated; number, name, long_name, gribod550
};

struct ModelRow {
    std::string_view var_id;  // also the NetCDF name
    std::string_view display_name;
    std::string_view grib_param;
    std::string_view unit;
    std::string_view long_description;
    // Metadata in key order; nothing for a column the header lacks.
    std::vector<std::pair<const char*, std::optional<std::string_view>>> metadata;
};

struct ModelTableRead {
    std::deque<std::string> arena;       // values that are not views into the text
    std::vector<ModelRow> rows;          // the accepted rows before any failure
    std::optional<std::string> failure;  // why reading stopped, if it did
};

// `text`: valid UTF-8 with any byte-order mark already removed.
ModelTableRead read_model_table(std::string_view text, ModelFormat format);

struct ObservationRow {
    std::string_view var_id;  // the trimmed "variable"; also the display name
    std::string_view native_name;
    std::string_view unit;
    std::string_view time, lat, lon, lev;
    std::string_view description;
};

struct SkippedRow {
    size_t line;
    std::string reason;
};

struct ObservationTableRead {
    std::deque<std::string> arena;
    std::vector<ObservationRow> rows;
    std::vector<SkippedRow> skipped;  // short rows, with the line they start on
};

// An observation network table: comment lines ("#" after optional blanks)
// are dropped, the first remaining line is the header, empty lines after it
// are skipped, and a row lacking a value the reader needs is skipped and
// reported instead of ending the read.
ObservationTableRead read_observation_table(std::string_view text);

}  // namespace plixa::param_tables
