// What observation paths say about their contents: the month directory
// ("201901") among a path's components, and version directory names
// ("v_20240216", "latest"). Pure C++ (no Python).
#pragma once
#include <optional>
#include <string_view>
#include <utility>

namespace plixa::extract_sites {

// (year, month) of the first path component that is six digits with a year
// of 1900..2100 and a month of 1..12; components are separated by "/", and
// empty and "." components are skipped. Six-digit components outside those
// ranges are passed over.
std::optional<std::pair<int, int>> year_month_in_path(std::string_view path);

// Whether a directory name names a dataset version: "v_" followed by
// anything, "latest", or "v" followed by digits and underscores (at least
// one digit).
bool is_version_directory_name(std::string_view name);

// Whether a name is exactly six ASCII digits (a month directory, "201901").
bool is_month_directory_name(std::string_view name);

}  // namespace plixa::extract_sites
