#include "merge_kernels.hpp"

#include <algorithm>
#include <numeric>

#include "plixa/pure/time.hpp"

namespace plixa::stations {

namespace {

struct Key {
    std::int32_t site;
    std::int64_t time;
    bool operator<(const Key& other) const {
        return site != other.site ? site < other.site : time < other.time;
    }
    bool operator==(const Key& other) const { return site == other.site && time == other.time; }
};

// A table's rows in key order (stable); the identity when already sorted.
std::vector<std::size_t> key_order(const TableKeys& t) {
    std::vector<std::size_t> order(t.rows);
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto key = [&](std::size_t i) { return Key{t.site_rank[i], t.time[i]}; };
    bool sorted = true;
    for (std::size_t i = 1; i < t.rows && sorted; ++i) sorted = !(key(i) < key(i - 1));
    if (!sorted)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

}  // namespace

MergedRows merge_table_keys(const std::vector<TableKeys>& tables) {
    const std::size_t n = tables.size();
    std::vector<std::vector<std::size_t>> order(n);
    for (std::size_t f = 0; f < n; ++f) order[f] = key_order(tables[f]);

    // Every row the merges make, in key order; missing keys included, as
    // they hold positions in the merged table. Room for about as many rows
    // as the largest table holds (each key is mostly in every table).
    std::size_t expected = 0;
    for (const TableKeys& t : tables) expected = std::max(expected, t.rows);
    expected += expected / 16;
    MergedRows merged;
    std::vector<std::vector<std::int64_t>>& rows = merged.rows;
    rows.assign(n, {});
    for (auto& column : rows) column.reserve(expected);
    std::vector<std::int32_t> earliest_table;
    std::vector<std::int64_t> earliest_row;
    std::vector<Key> keys;
    earliest_table.reserve(expected);
    earliest_row.reserve(expected);
    keys.reserve(expected);
    std::vector<std::size_t> at(n, 0), run_start(n), run_length(n);
    std::vector<std::size_t> counter(n), holding;
    while (true) {
        bool any = false;
        Key current{};
        for (std::size_t f = 0; f < n; ++f) {
            if (at[f] >= tables[f].rows) continue;
            const std::size_t r = order[f][at[f]];
            const Key k{tables[f].site_rank[r], tables[f].time[r]};
            if (!any || k < current) current = k;
            any = true;
        }
        if (!any) break;
        holding.clear();
        for (std::size_t f = 0; f < n; ++f) {
            run_start[f] = at[f];
            while (at[f] < tables[f].rows) {
                const std::size_t r = order[f][at[f]];
                if (!(Key{tables[f].site_rank[r], tables[f].time[r]} == current)) break;
                ++at[f];
            }
            run_length[f] = at[f] - run_start[f];
            if (run_length[f]) holding.push_back(f);
        }
        // The product of the holding tables' rows, the earliest slowest.
        std::fill(counter.begin(), counter.end(), 0);
        while (true) {
            for (std::size_t f = 0; f < n; ++f) rows[f].push_back(-1);
            for (std::size_t f : holding)
                rows[f].back() = static_cast<std::int64_t>(order[f][run_start[f] + counter[f]]);
            // The key's group: the earliest table holding it and that table's
            // first row of the key (the stable order keeps it first).
            earliest_table.push_back(static_cast<std::int32_t>(holding.front()));
            earliest_row.push_back(
                static_cast<std::int64_t>(order[holding.front()][run_start[holding.front()]]));
            keys.push_back(current);
            std::size_t k = holding.size();
            while (k > 0) {
                const std::size_t f = holding[k - 1];
                if (++counter[f] < run_length[f]) break;
                counter[f] = 0;
                --k;
            }
            if (k == 0) break;
        }
    }

    // Labels: pandas groups a merge's rows by key, the keys in the order of
    // their first row (the left table's keys first, then the new keys of the
    // right one), and within a key the product. Chained, a key's group comes
    // by the earliest table holding it and that table's first row of it.
    const std::size_t total = keys.size();
    std::vector<std::vector<std::int64_t>> start(n);
    for (std::size_t f = 0; f < n; ++f) start[f].assign(tables[f].rows, 0);
    for (std::size_t i = 0; i < total; ++i) ++start[earliest_table[i]][earliest_row[i]];
    std::int64_t next = 0;
    for (std::size_t f = 0; f < n; ++f)
        for (std::int64_t& first : start[f]) {
            const std::int64_t count = first;
            first = next;
            next += count;
        }
    // Labels, then the rows without a site or a time dropped (in place).
    merged.labels.reserve(total);
    merged.site_rank.reserve(total);
    std::size_t out = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const std::int64_t label = start[earliest_table[i]][earliest_row[i]]++;
        if (keys[i].site < 0 || keys[i].time == kNaT) continue;
        for (std::size_t f = 0; f < n; ++f) rows[f][out] = rows[f][i];
        merged.labels.push_back(label);
        merged.site_rank.push_back(keys[i].site);
        ++out;
    }
    for (auto& column : rows) column.resize(out);
    return merged;
}

std::size_t keep_stations_with_values(MergedRows& merged,
                                      const std::vector<std::vector<char>>& present) {
    const std::size_t total = merged.size();
    std::vector<char> holds(total, 0);
    for (std::size_t i = 0; i < total; ++i)
        for (std::size_t f = 0; f < present.size() && !holds[i]; ++f)
            holds[i] =
                !present[f].empty() && merged.rows[f][i] >= 0 && present[f][merged.rows[f][i]];
    // Rows of one station are contiguous (sorted by site).
    std::vector<char> keep(total, 0);
    std::size_t stations = 0;
    for (std::size_t i = 0; i < total;) {
        std::size_t j = i;
        bool any = false;
        for (; j < total && merged.site_rank[j] == merged.site_rank[i]; ++j)
            if (holds[j]) any = true;
        if (any) {
            ++stations;
            std::fill(keep.begin() + i, keep.begin() + j, 1);
        }
        i = j;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < total; ++i) {
        if (!keep[i]) continue;
        for (auto& column : merged.rows) column[out] = column[i];
        merged.labels[out] = merged.labels[i];
        merged.site_rank[out] = merged.site_rank[i];
        ++out;
    }
    for (auto& column : merged.rows) column.resize(out);
    merged.labels.resize(out);
    merged.site_rank.resize(out);
    return stations;
}

}  // namespace plixa::stations
