#include "station_merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace plixa::extract_sites {
namespace {

// -1, 0, 1 as a sort ascending with missing values last orders a and b.
int compare_missing_last(double a, double b) {
    bool a_missing = std::isnan(a), b_missing = std::isnan(b);
    if (a_missing || b_missing) return a_missing == b_missing ? 0 : (a_missing ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The first eight bytes of a text as a big-endian number (zero-padded):
// comparing these numbers orders texts as comparing their bytes does, up to
// ties of texts that share those bytes.
std::uint64_t leading_bytes(std::string_view text) {
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(8, text.size()));
    std::uint64_t key = 0;
    for (unsigned char byte : bytes) key = (key << 8) | byte;
    return key;
}

// A row as the merge sorts it: its identifier's first bytes and length
// (which settle most comparisons without reading the text), its position.
struct RowKey {
    std::uint64_t leading;
    std::size_t length;
    std::size_t row;
    double lat;
    double lon;
};

}  // namespace

std::vector<std::size_t> first_row_per_station(const std::vector<std::string_view>& ids) {
    std::vector<std::size_t> rows;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].empty()) continue;
        if (seen.insert(ids[i]).second) rows.push_back(i);
    }
    return rows;
}

std::vector<std::size_t> merged_station_rows(const std::vector<std::string_view>& ids,
                                             const double* lat, const double* lon) {
    std::vector<RowKey> keys(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        keys[i] = RowKey{leading_bytes(ids[i]), ids[i].size(), i, lat[i], lon[i]};
    auto compare_ids = [&](const RowKey& a, const RowKey& b) {
        if (a.leading != b.leading) return a.leading < b.leading ? -1 : 1;
        if (a.length <= 8 && b.length <= 8)
            return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
        int order = ids[a.row].compare(ids[b.row]);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    };
    // By identifier, then latitude, longitude and position: the first row of
    // each identifier is the one kept.
    std::sort(keys.begin(), keys.end(), [&](const RowKey& a, const RowKey& b) {
        if (int order = compare_ids(a, b)) return order < 0;
        if (int order = compare_missing_last(a.lat, b.lat)) return order < 0;
        if (int order = compare_missing_last(a.lon, b.lon)) return order < 0;
        return a.row < b.row;
    });
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || compare_ids(keys[i - 1], keys[i]) != 0) rows.push_back(keys[i].row);
    return rows;
}

}  // namespace plixa::extract_sites
