// The rows of a station table grouped by site: one stable sort on (order of
// first appearance of the site, time). Pure C++.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::series_charts {

// `order` lists the rows site by site; site s owns order[begin[s], begin[s+1]).
struct SiteSlices {
    std::vector<std::size_t> order;
    std::vector<std::size_t> begin;  // sites + 1 entries
};

// `site_codes[i]` is row i's site (0 to sites-1, numbered in order of first
// appearance; a negative code leaves the row out); `time_ranks[i]` orders
// the rows of a site (a negative rank, a missing time, sorts last). Rows of
// equal rank keep their table order.
SiteSlices site_slices(const std::int64_t* site_codes, const std::int64_t* time_ranks,
                       std::size_t rows, std::size_t sites);

}  // namespace plixa::series_charts
