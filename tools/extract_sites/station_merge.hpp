// Choosing station rows: the first row of each station in a file, and the
// one row kept per station when the files' tables are merged. Pure C++ over
// UTF-8 views of the identifiers; callers run it with the GIL released.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace plixa::extract_sites {

// The rows that hold the first occurrence of each identifier, in row order.
// Rows whose identifier is empty (an empty cell) are skipped.
std::vector<std::size_t> first_row_per_station(const std::vector<std::string_view>& ids);

// The row kept for each distinct identifier, ordered by identifier in
// code-point order (UTF-8 bytes compare in code-point order: "10" < "9" <
// "A1" < "a1"). Per identifier the kept row has the smallest latitude, then
// the smallest longitude; a missing (NaN) value ranks after every present
// one; among rows equal in both the earliest wins.
std::vector<std::size_t> merged_station_rows(const std::vector<std::string_view>& ids,
                                             const double* lat, const double* lon);

}  // namespace plixa::extract_sites
