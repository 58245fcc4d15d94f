// The rows of observation and experiment tables merged on station and time
// as chained pandas outer merges give them: one pass over the (site, time)
// keys of all tables. Pure C++ (no Python).
//
// pandas' merge(how="outer") groups the rows by key, the keys in the order of
// their first row (the left table's keys, then the right table's new ones),
// and gives within a key the left rows in order, each once per right row;
// missing keys match each other. Chained over the tables, a key that several
// tables hold gives the product of their rows, the earlier table varying
// slowest, and the merged table's row order (its index labels) is by the
// earliest table holding the key and that table's first row of it. The
// result is then sorted by site and time (stably), rows without a site or a
// time dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::stations {

// One table's keys: the site's rank in the sorted order of all sites (-1
// for a missing site) and the time in nanoseconds (kNaT for a missing one).
struct TableKeys {
    const std::int32_t* site_rank;
    const std::int64_t* time;
    std::size_t rows;
};

struct MergedRows {
    // Per table, for each merged row: the table's row, or -1.
    std::vector<std::vector<std::int64_t>> rows;
    // The row's position in the merged table before sorting (its index
    // label), the site rank of the row.
    std::vector<std::int64_t> labels;
    std::vector<std::int32_t> site_rank;
    std::size_t size() const { return labels.size(); }
};

// The merged rows with a site and a time, sorted by site rank and time.
MergedRows merge_table_keys(const std::vector<TableKeys>& tables);

// Keeps the rows of the stations of which some row holds a value: `present`
// gives, per table, whether each of its rows holds a value (empty: the
// table has no value column). Returns the number of stations kept.
std::size_t keep_stations_with_values(MergedRows& merged,
                                      const std::vector<std::vector<char>>& present);

}  // namespace plixa::stations
