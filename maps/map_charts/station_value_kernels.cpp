/*
 * Reduces raw latitude, longitude and value buffers to what a station map draws, either one mean
 * per station or one entry per valid row. position_codes can number rows by place, and
 * gather_station_values takes such codes to sum each column by group; gather_valid_rows needs no
 * codes. Both gatherers skip NaN in the same way and feed one column, the observations, to a
 * shared accumulator. The buffers are borrowed and unchecked, so each must hold at least `rows`
 * entries.
 */
#include "station_value_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "plixa/pure/sums.hpp"

namespace plixa::map_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One pass: count, extremes, compensated sums about a shift (the first
// value), so the variance does not cancel.
class StatisticsAccumulator {
public:
    void add(double v) {
        // For 10, 12 and 14 the shift is 10 and the differences are 0, 2 and 4, which gives sums
        // of 6 and 20.
        if (count_ == 0) shift_ = v;
        const double d = v - shift_;
        sum_.add(d);
        squares_.add(d * d);
        // The first value seeds both extremes, so the zeros the fields start with never reach a
        // result.
        min_ = count_ == 0 ? v : std::min(min_, v);
        max_ = count_ == 0 ? v : std::max(max_, v);
        ++count_;
    }
    ObservationStatistics result() const {
        ObservationStatistics stats;
        stats.count = count_;
        if (count_ == 0) {
            stats.min = stats.max = stats.mean = stats.std = kNaN;
            return stats;
        }
        const double n = static_cast<double>(count_);
        // Continuing with sums 6 and 20 over 3 values: the shifted mean is 2, the mean 12, the
        // variance 20/3 - 4 = 2.67 and the deviation about 1.63.
        const double mean_shifted = sum_.value() / n;
        stats.min = min_;
        stats.max = max_;
        stats.mean = shift_ + mean_shifted;
        // Rounding can push the variance of nearly equal values just below zero, where the square
        // root would be NaN; the clamp prevents that.
        stats.std = std::sqrt(std::max(0.0, squares_.value() / n - mean_shifted * mean_shifted));
        return stats;
    }

private:
    std::size_t count_ = 0;
    double shift_ = 0.0, min_ = 0.0, max_ = 0.0;
    CompensatedSum sum_, squares_;
};

inline bool has_position(double lat, double lon) { return !std::isnan(lat) && !std::isnan(lon); }

}  // namespace

StationGather gather_station_values(const std::int64_t* codes, std::size_t groups,
                                    const double* lat, const double* lon,
                                    const std::vector<const double*>& columns, std::size_t rows,
                                    long observation) {
    const std::size_t k_columns = columns.size();
    StationGather gather;
    gather.columns.resize(k_columns);
    // One sum per column and group. A code indexes these directly, so it must be below `groups`.
    std::vector<std::vector<CompensatedSum>> sums(k_columns, std::vector<CompensatedSum>(groups));
    for (ColumnGroups& column : gather.columns) {
        column.count.assign(groups, 0);
        column.first_row.assign(groups, kNoRow);
    }
    StatisticsAccumulator observed;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!has_position(lat[i], lon[i])) continue;
        const std::int64_t code = codes[i];
        for (std::size_t k = 0; k < k_columns; ++k) {
            const double v = columns[k][i];
            if (std::isnan(v)) continue;
            ColumnGroups& column = gather.columns[k];
            ++column.valid_rows;
            // Comes before the station check, so a row without a station still counts in
            // valid_rows and the statistics, though in no group. An `observation` of -1 matches no
            // column and leaves a count of 0 with NaN statistics.
            if (static_cast<long>(k) == observation) observed.add(v);
            if (code < 0) continue;  // rows without a station fall out of the groups
            sums[k][code].add(v);
            // The old count is tested before it goes up, so only the group's first valid row in
            // this column is recorded.
            if (column.count[code]++ == 0) column.first_row[code] = i;
        }
    }
    for (std::size_t k = 0; k < k_columns; ++k) {
        ColumnGroups& column = gather.columns[k];
        column.mean.resize(groups);
        for (std::size_t g = 0; g < groups; ++g)
            column.mean[g] = column.count[g] == 0
                                 ? kNaN
                                 : sums[k][g].value() / static_cast<double>(column.count[g]);
    }
    gather.observations = observed.result();
    return gather;
}

RowGather gather_valid_rows(const double* lat, const double* lon,
                            const std::vector<const double*>& columns, std::size_t rows,
                            long observation) {
    RowGather gather;
    gather.rows.resize(columns.size());
    StatisticsAccumulator observed;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!has_position(lat[i], lon[i])) continue;
        // Columns are judged separately, so one row may be listed for one column and not for
        // another.
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const double v = columns[k][i];
            if (std::isnan(v)) continue;
            gather.rows[k].push_back(i);
            if (static_cast<long>(k) == observation) observed.add(v);
        }
    }
    gather.observations = observed.result();
    return gather;
}

// Rows (50, 8), (NaN, 8), (48, 2), (50, 8) get codes 1, -1, 0, 1, and the result is 2.
std::size_t position_codes(const double* lat, const double* lon, std::size_t rows,
                           std::int64_t* codes) {
    std::vector<std::size_t> order;
    order.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        codes[i] = -1;
        // NaN must stay out of the sort, since it compares false with everything and would break
        // the ordering std::stable_sort requires.
        if (has_position(lat[i], lon[i])) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lat[a] < lat[b] || (lat[a] == lat[b] && lon[a] < lon[b]);
    });
    std::int64_t group = -1;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const std::size_t i = order[j];
        // Equal positions are neighbours after the sort, so comparing with the previous row is
        // enough to spot a new group.
        if (j == 0 || lat[i] != lat[order[j - 1]] || lon[i] != lon[order[j - 1]]) ++group;
        codes[i] = group;
    }
    // With no positioned row, group is still -1 and the count is 0.
    return static_cast<std::size_t>(group + 1);
}

}  // namespace plixa::map_charts
