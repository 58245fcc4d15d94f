// The numeric work of the station time-series figures: series grouped by
// time stamp, stations side by side on the union of their stamps, per-stamp
// statistics across stations, paired differences and the common y range.
// Pure C++ over buffers (no Python); time stamps are int64 nanoseconds with
// kMissingStamp for a missing time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace plixa::series_charts {

constexpr std::int64_t kMissingStamp = std::numeric_limits<std::int64_t>::min();

// One station's columns on its own time index, equal stamps merged: the
// stamps ascending (missing times dropped) and, per column, the mean of the
// values that share a stamp (NaN skipped; a stamp whose values are all NaN
// keeps NaN), as grouping a series by its index and taking the mean gives.
struct GroupedStation {
    std::vector<std::int64_t> stamps;
    std::vector<std::vector<double>> columns;
};
GroupedStation group_by_stamp(const std::int64_t* times, std::size_t rows,
                              const std::vector<const double*>& columns);

// A series of stamps (ascending, distinct) and values.
struct StampSeries {
    std::vector<std::int64_t> stamps;
    std::vector<double> values;
    bool empty() const { return stamps.empty(); }
};

// The entries of `series` where `keep` holds.
StampSeries select(const std::vector<std::int64_t>& stamps, const std::vector<double>& values,
                   const std::vector<bool>& keep);

// Series side by side on the union of their stamps (ascending): one column
// per series, NaN where a series has no value at a stamp (an outer join).
struct StampTable {
    std::vector<std::int64_t> stamps;
    std::size_t columns = 0;
    std::vector<double> cells;  // row-major: stamps x columns
    double at(std::size_t row, std::size_t column) const { return cells[row * columns + column]; }
};
StampTable join_on_stamps(const std::vector<const StampSeries*>& series);

// Per stamp across the columns, NaN skipped: the mean (compensated sum),
// minimum and maximum (NaN where a row has no value), and the sample
// standard deviation (divisor n - 1; NaN where a row has fewer than two).
std::vector<double> row_means(const StampTable& table);
std::vector<double> row_minima(const StampTable& table);
std::vector<double> row_maxima(const StampTable& table);
std::vector<double> row_sample_deviations(const StampTable& table);

// The y range of figures sharing one axis: from the smallest to the largest
// value (NaN skipped) with a margin of 5 % of the span, or 0.1 when all
// values are equal; nullopt without any value.
struct ValueRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double value) {
        if (value < low) low = value;
        if (value > high) high = value;
    }
    void add(const std::vector<double>& values) {
        for (double v : values) add(v);  // NaN compares false: skipped
    }
    bool empty() const { return !(low <= high); }
};
std::optional<std::pair<double, double>> padded_range(const ValueRange& range);

// Gaps of a series filled by position: interior gaps linearly between the
// neighbouring values, leading ones with the first value and trailing ones
// with the last. All NaN stays all NaN.
std::vector<double> fill_gaps(std::vector<double> values);

// The population standard deviation (divisor n) of values without NaN.
double population_deviation(const std::vector<double>& values);

// Whether any value is not NaN.
bool any_value(const std::vector<double>& values);

// The step of a series: the most frequent difference between consecutive
// stamps (missing stamps, repeated stamps and stamps out of order left out;
// the shorter step of a tie); 0 when no two stamps follow each other.
std::int64_t typical_step(const std::vector<std::int64_t>& stamps);

// A series as its line is drawn: between two consecutive points farther
// apart than 1.5 steps (a missing step) a point midway with NaN in every
// column, so that no segment spans the gap. `isolated` lists the positions
// (in the result) of the points that no segment reaches: a value in every
// column and no neighbour with one. A step of 0 inserts nothing.
struct BrokenSeries {
    std::vector<std::int64_t> stamps;
    std::vector<std::vector<double>> columns;
    std::vector<std::size_t> isolated;
};
BrokenSeries broken_at_gaps(const std::vector<std::int64_t>& stamps,
                            const std::vector<const std::vector<double>*>& columns,
                            std::int64_t step);

}  // namespace plixa::series_charts
