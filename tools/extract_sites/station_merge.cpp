#include "station_merge.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace plixa::extract_sites {
namespace {

// -1, 0, 1 as a sort ascending with missing values last orders a and b.
int compare_missing_last(double a, double b) {
    bool a_missing = std::isnan(a), b_missing = std::isnan(b);
    if (a_missing || b_missing) return a_missing == b_missing ? 0 : (a_missing ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::vector<std::size_t> first_row_per_station(const std::vector<std::string_view>& ids) {
    std::vector<std::size_t> rows;
    std::unordered_set<std::string_view> seen;
    seen.reserve(64);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].empty()) continue;
        if (seen.insert(ids[i]).second) rows.push_back(i);
    }
    return rows;
}

std::vector<std::size_t> merged_station_rows(const std::vector<std::string_view>& ids,
                                             const double* lat, const double* lon) {
    std::unordered_map<std::string_view, std::size_t> best;
    best.reserve(ids.size() / 2 + 1);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto [slot, inserted] = best.try_emplace(ids[i], i);
        if (inserted) continue;
        std::size_t kept = slot->second;
        int by_lat = compare_missing_last(lat[i], lat[kept]);
        if (by_lat < 0 || (by_lat == 0 && compare_missing_last(lon[i], lon[kept]) < 0))
            slot->second = i;
    }
    std::vector<std::size_t> rows;
    rows.reserve(best.size());
    for (const auto& entry : best) rows.push_back(entry.second);
    std::sort(rows.begin(), rows.end(),
              [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    return rows;
}

}  // namespace plixa::extract_sites
