/*
 * Groups row numbers by site with a counting sort, then sorts each site's rows by time rank. Row
 * counts turned into running totals give both the slice bounds and the write positions of the
 * fill. The input arrays are only read; the result holds row numbers into them.
 */
#include "site_slices.hpp"

#include <algorithm>
#include <limits>

namespace plixa::series_charts {

SiteSlices site_slices(const std::int64_t* site_codes, const std::int64_t* time_ranks,
                       std::size_t rows, std::size_t sites) {
    SiteSlices slices;
    slices.begin.assign(sites + 1, 0);
    for (std::size_t i = 0; i < rows; ++i)
        if (site_codes[i] >= 0) ++slices.begin[static_cast<std::size_t>(site_codes[i]) + 1];
    // Row counts 2, 0, 3 become bounds 0, 2, 2, 5, so a site without rows gets an empty slice.
    for (std::size_t s = 0; s < sites; ++s) slices.begin[s + 1] += slices.begin[s];
    // A counting sort by site keeps the table order inside each site...
    std::vector<std::size_t> next(slices.begin.begin(), slices.begin.end() - 1);
    slices.order.resize(slices.begin[sites]);
    for (std::size_t i = 0; i < rows; ++i)
        if (site_codes[i] >= 0) slices.order[next[static_cast<std::size_t>(site_codes[i])]++] = i;
    // ...then each site's rows by time, missing times last.
    auto rank = [&](std::size_t row) {
        std::int64_t r = time_ranks[row];
        // The largest rank stands in for a missing time; stable sorting keeps such rows in table
        // order.
        return r < 0 ? std::numeric_limits<std::int64_t>::max() : r;
    };
    for (std::size_t s = 0; s < sites; ++s) {
        auto first = slices.order.begin() + static_cast<std::ptrdiff_t>(slices.begin[s]);
        auto last = slices.order.begin() + static_cast<std::ptrdiff_t>(slices.begin[s + 1]);
        bool sorted = std::is_sorted(
            first, last, [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
        if (!sorted)
            std::stable_sort(first, last,
                             [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    }
    return slices;
}

}  // namespace plixa::series_charts
