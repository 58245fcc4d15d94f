#include "stamp_tables.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "plixa/pure/sums.hpp"

namespace plixa::timeseries {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

GroupedStation group_by_stamp(const std::int64_t* times, std::size_t rows,
                              const std::vector<const double*>& columns) {
    std::vector<std::size_t> order;
    order.reserve(rows);
    bool sorted = true;
    for (std::size_t i = 0; i < rows; ++i) {
        if (times[i] == kMissingStamp) continue;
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

std::optional<std::pair<double, double>> padded_range(const ValueRange& range) {
    if (range.empty()) return std::nullopt;
    double margin = range.high > range.low ? 0.05 * (range.high - range.low) : 0.1;
    return std::make_pair(range.low - margin, range.high + margin);
}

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

}  // namespace plixa::timeseries
