// The built-in variable mapping table: for each data type (an observation
// network or a kind of model file), how its variables are named inside the
// data, their units, and the names of its coordinates. It answers when the
// variable catalogue cannot, and for every coordinate-only request.
//
// Plain, immutable C++ data built once when the library loads; the loaders'
// worker threads read it concurrently without a lock.
#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plixa::style {

struct VariableRow {
    std::string key;          // the name the user gives
    std::string mapped_name;  // the name inside the data
    std::string unit;
};

// The rows of one or more data types (the EBAS types share one set).
class VariableRows {
public:
    explicit VariableRows(std::vector<VariableRow> rows);
    const std::vector<VariableRow>& rows() const { return rows_; }
    const VariableRow* find(const std::string& key) const;

private:
    std::vector<VariableRow> rows_;
    std::unordered_map<std::string, size_t> index_;
};

using CoordinateNames = std::vector<std::pair<std::string, std::string>>;  // role, name

struct MappingEntry {
    const VariableRows* variables;
    // Model entries carry the caller's level type and, for gridded files, the
    // caller's default coordinates; observation entries fix both.
    bool levels_from_caller;
    bool coords_from_caller;
    CoordinateNames coords;  // in the order the result lists them
    std::optional<std::string> time_format;
    std::optional<std::string> time_units;
    std::optional<std::string> calendar;
};

// The entry of a data type (exact, case-sensitive key); null when absent.
const MappingEntry* find_mapping_entry(const std::string& data_type);

}  // namespace plixa::style
