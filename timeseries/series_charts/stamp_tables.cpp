/*
 * Turns raw station columns into ascending series, lays several series side by side on shared
 * stamps, and computes the statistics and line breaks that drawing needs. Grouping yields
 * ascending, distinct stamps, and the join depends on that order for its linear walks; the row
 * statistics then read the joined table. NaN marks an absent value in columns and cells, so it has
 * to be skipped before adding or comparing. The functions share no mutable state.
 */
#include "stamp_tables.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "plixa/pure/sums.hpp"

namespace plixa::series_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Sorts row numbers rather than the data, then walks runs of equal stamps and writes one entry per
// run into each column. Values 2, NaN and 4 at one stamp give 3, the NaN counting neither in the
// sum nor in the divisor.
GroupedStation group_by_stamp(const std::int64_t* times, std::size_t rows,
                              const std::vector<const double*>& columns) {
    std::vector<std::size_t> order;
    order.reserve(rows);
    bool sorted = true;
    for (std::size_t i = 0; i < rows; ++i) {
        if (times[i] == kMissingStamp) continue;
        // Compares with the last kept row, not row i - 1, which may have been dropped for its
        // missing stamp.
        if (!order.empty() && times[i] < times[order.back()]) sorted = false;
        order.push_back(i);
    }
    // Rows of equal stamps are added in row order, as a grouped mean adds.
    if (!sorted)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    GroupedStation grouped;
    grouped.columns.resize(columns.size());
    std::size_t i = 0;
    std::vector<CompensatedSum> sums(columns.size());
    std::vector<std::size_t> counts(columns.size());
    while (i < order.size()) {
        const std::int64_t stamp = times[order[i]];
        std::size_t end = i;
        while (end < order.size() && times[order[end]] == stamp) ++end;
        grouped.stamps.push_back(stamp);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const double* values = columns[c];
            if (end == i + 1) {  // the common case: one row per stamp
                grouped.columns[c].push_back(values[order[i]]);
                continue;
            }
            CompensatedSum sum;
            std::size_t count = 0;
            for (std::size_t k = i; k < end; ++k) {
                double v = values[order[k]];
                if (std::isnan(v)) continue;
                sum.add(v);
                ++count;
            }
            grouped.columns[c].push_back(count == 0 ? kNaN
                                                    : sum.value() / static_cast<double>(count));
        }
        i = end;
    }
    return grouped;
}

// `values` and `keep` need an entry for each stamp, as they are indexed by the stamp's position.
StampSeries select(const std::vector<std::int64_t>& stamps, const std::vector<double>& values,
                   const std::vector<bool>& keep) {
    StampSeries kept;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (!keep[i]) continue;
        kept.stamps.push_back(stamps[i]);
        kept.values.push_back(values[i]);
    }
    return kept;
}

// Two passes: the first builds the row stamps, the second places the values. Stamps 1, 3 joined
// with 2, 3 give rows 1, 2, 3, and the first column holds NaN at 2. Each input must be ascending,
// since both the union and the placement walk rely on it.
StampTable join_on_stamps(const std::vector<const StampSeries*>& series) {
    StampTable table;
    table.columns = series.size();
    // The union of the stamps, merged series by series: stations mostly
    // share their stamps, so each merge is a single linear walk.
    std::vector<std::int64_t> merged;
    for (const StampSeries* s : series) {
        if (s->stamps == table.stamps) continue;
        merged.clear();
        merged.reserve(table.stamps.size() + s->stamps.size());
        std::set_union(table.stamps.begin(), table.stamps.end(), s->stamps.begin(), s->stamps.end(),
                       std::back_inserter(merged));
        table.stamps.swap(merged);
    }
    table.cells.assign(table.stamps.size() * table.columns, kNaN);
    for (std::size_t c = 0; c < series.size(); ++c) {
        const StampSeries& s = *series[c];
        std::size_t row = 0;
        // Each stamp of the series is in the union, so the inner walk stops before the table ends;
        // `row` never moves back because both lists ascend.
        for (std::size_t k = 0; k < s.stamps.size(); ++k) {
            while (table.stamps[row] < s.stamps[k]) ++row;
            table.cells[row * table.columns + c] = s.values[k];
        }
    }
    return table;
}

std::vector<double> row_means(const StampTable& table) {
    std::vector<double> means(table.stamps.size(), kNaN);
    for (std::size_t r = 0; r < table.stamps.size(); ++r) {
        CompensatedSum sum;
        std::size_t count = 0;
        for (std::size_t c = 0; c < table.columns; ++c) {
            double v = table.at(r, c);
            if (std::isnan(v)) continue;
            sum.add(v);
            ++count;
        }
        if (count > 0) means[r] = sum.value() / static_cast<double>(count);
    }
    return means;
}

namespace {

// A NaN `best` means the row has shown no value yet, and it remains the result for a row without
// values.
template <class Better>
std::vector<double> row_extreme(const StampTable& table, Better better) {
    std::vector<double> extremes(table.stamps.size(), kNaN);
    for (std::size_t r = 0; r < table.stamps.size(); ++r) {
        double best = kNaN;
        for (std::size_t c = 0; c < table.columns; ++c) {
            double v = table.at(r, c);
            if (std::isnan(v)) continue;
            if (std::isnan(best) || better(v, best)) best = v;
        }
        extremes[r] = best;
    }
    return extremes;
}

}  // namespace

std::vector<double> row_minima(const StampTable& table) {
    return row_extreme(table, [](double a, double b) { return a < b; });
}

std::vector<double> row_maxima(const StampTable& table) {
    return row_extreme(table, [](double a, double b) { return a > b; });
}

// Takes each row's mean from row_means, then sums squared distances over the same non-NaN cells.
// Cells 2, NaN, 4 have mean 3 and squares summing to 2, so the result is sqrt(2 / 1), about 1.41.
std::vector<double> row_sample_deviations(const StampTable& table) {
    std::vector<double> deviations(table.stamps.size(), kNaN);
    std::vector<double> means = row_means(table);
    for (std::size_t r = 0; r < table.stamps.size(); ++r) {
        CompensatedSum squares;
        std::size_t count = 0;
        for (std::size_t c = 0; c < table.columns; ++c) {
            double v = table.at(r, c);
            if (std::isnan(v)) continue;
            double d = v - means[r];
            squares.add(d * d);
            ++count;
        }
        if (count >= 2) deviations[r] = std::sqrt(squares.value() / static_cast<double>(count - 1));
    }
    return deviations;
}

// A range from 10 to 30 becomes 9 to 31; a lone value 5 becomes 4.9 to 5.1, which keeps the axis
// from having zero height.
std::optional<std::pair<double, double>> padded_range(const ValueRange& range) {
    if (range.empty()) return std::nullopt;
    double margin = range.high > range.low ? 0.05 * (range.high - range.low) : 0.1;
    return std::make_pair(range.low - margin, range.high + margin);
}

// Each gap is filled on reaching the value that ends it, so `previous` always points at an
// original value. NaN, 2, NaN, NaN, 8, NaN has a step of (8 - 2) / 3 = 2 and becomes 2, 2, 4, 6,
// 8, 8.
std::vector<double> fill_gaps(std::vector<double> values) {
    const std::size_t n = values.size();
    std::size_t first = 0;
    while (first < n && std::isnan(values[first])) ++first;
    if (first == n) return values;
    std::size_t previous = first;
    for (std::size_t i = first + 1; i < n; ++i) {
        if (std::isnan(values[i])) continue;
        if (i > previous + 1) {
            // Linear between the neighbours, by position.
            const double step = (values[i] - values[previous]) / static_cast<double>(i - previous);
            for (std::size_t k = previous + 1; k < i; ++k)
                values[k] = values[previous] + step * static_cast<double>(k - previous);
        }
        previous = i;
    }
    for (std::size_t k = 0; k < first; ++k) values[k] = values[first];
    for (std::size_t k = previous + 1; k < n; ++k) values[k] = values[previous];
    return values;
}

// A NaN among the values would carry through to the result; empty input gives NaN without dividing
// by zero.
double population_deviation(const std::vector<double>& values) {
    if (values.empty()) return kNaN;
    CompensatedSum sum;
    for (double v : values) sum.add(v);
    const double mean = sum.value() / static_cast<double>(values.size());
    CompensatedSum squares;
    for (double v : values) squares.add((v - mean) * (v - mean));
    return std::sqrt(squares.value() / static_cast<double>(values.size()));
}

bool any_value(const std::vector<double>& values) {
    return std::any_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
}

// Sorting the differences puts equal ones together, so counting runs finds the most frequent.
// Stamps 0, 10, 20, 50 give steps 10, 10, 30 and the result 10.
std::int64_t typical_step(const std::vector<std::int64_t>& stamps) {
    std::vector<std::int64_t> steps;
    steps.reserve(stamps.size());
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const std::int64_t a = stamps[i - 1], b = stamps[i];
        if (a == kMissingStamp || b == kMissingStamp || b <= a) continue;
        // Wrapping arithmetic: a difference beyond int64 is no step of a series.
        const std::uint64_t difference =
            static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
        if (difference > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            continue;
        steps.push_back(static_cast<std::int64_t>(difference));
    }
    if (steps.empty()) return 0;
    std::sort(steps.begin(), steps.end());
    std::int64_t best = steps.front();
    std::size_t best_count = 0;
    for (std::size_t i = 0; i < steps.size();) {
        std::size_t j = i;
        while (j < steps.size() && steps[j] == steps[i]) ++j;
        if (j - i > best_count) {  // ascending: a tie keeps the shorter step
            best = steps[i];
            best_count = j - i;
        }
        i = j;
    }
    return best;
}

namespace {

// The subtraction runs in double because it could overflow in int64. With a step of 10, a distance
// of 15 is no gap and 16 is one.
bool is_gap(std::int64_t a, std::int64_t b, std::int64_t step) {
    if (step <= 0 || a == kMissingStamp || b == kMissingStamp || b <= a) return false;
    return static_cast<double>(b) - static_cast<double>(a) > 1.5 * static_cast<double>(step);
}

}  // namespace

// With step 10, stamps 0, 10, 40 become 0, 10, 25, 40, the NaN at 25 breaking the line. Position 3
// is then isolated if every column has a value there, as its only neighbour is the inserted point.
BrokenSeries broken_at_gaps(const std::vector<std::int64_t>& stamps,
                            const std::vector<const std::vector<double>*>& columns,
                            std::int64_t step) {
    BrokenSeries result;
    result.columns.resize(columns.size());
    result.stamps.reserve(stamps.size());
    for (auto& column : result.columns) column.reserve(stamps.size());
    std::vector<bool> complete;  // a value in every column
    complete.reserve(stamps.size());
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (i > 0 && is_gap(stamps[i - 1], stamps[i], step)) {
            // Unsigned arithmetic gives the right distance even where the signed difference would
            // exceed int64, and half of it always fits back into one.
            const std::uint64_t half = (static_cast<std::uint64_t>(stamps[i]) -
                                        static_cast<std::uint64_t>(stamps[i - 1])) /
                                       2;
            result.stamps.push_back(stamps[i - 1] + static_cast<std::int64_t>(half));
            for (auto& column : result.columns) column.push_back(kNaN);
            complete.push_back(false);
        }
        result.stamps.push_back(stamps[i]);
        bool all = true;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const double v = (*columns[c])[i];
            result.columns[c].push_back(v);
            all = all && !std::isnan(v);
        }
        complete.push_back(all);
    }
    // A second pass, since a point can be judged only once the entry after it, possibly an
    // inserted one, is known.
    for (std::size_t i = 0; i < complete.size(); ++i) {
        if (!complete[i]) continue;
        const bool joined_before = i > 0 && complete[i - 1];
        const bool joined_after = i + 1 < complete.size() && complete[i + 1];
        if (!joined_before && !joined_after) result.isolated.push_back(i);
    }
    return result;
}

}  // namespace plixa::series_charts
