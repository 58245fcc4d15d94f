// The map kernels against the plain computation on small inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "field_reductions.hpp"
#include "nearest_cells.hpp"
#include "plixa/pure/order_stats.hpp"
#include "plixa/pure/pair_stats.hpp"
#include "pooled_percentiles.hpp"

#include <random>

namespace plixa::map_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Brute force over every cell, longitudes compared round the circle.
std::int64_t brute_nearest(const std::vector<double>& lat, const std::vector<double>& lon,
                           double s_lat, double s_lon) {
    // Stays -1 when no cell has a usable distance, since a NaN is never smaller than the best so
    // far.
    std::int64_t best = -1;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < lat.size(); ++k) {
        // Whole turns are dropped first, then the shorter way round is taken: 355 and -5 differ by
        // 360, which becomes 0.
        double dlon = std::fmod(std::fabs(lon[k] - s_lon), 360.0);
        dlon = std::min(dlon, 360.0 - dlon);
        const double d = (lat[k] - s_lat) * (lat[k] - s_lat) + dlon * dlon;
        // Strictly smaller keeps the first of equally near cells, while the separable search
        // prefers larger coordinates. The stations compared with this function must therefore not
        // lie midway between cells.
        if (d < best_distance) {
            best_distance = d;
            best = static_cast<std::int64_t>(k);
        }
    }
    return best;
}

TEST(NearestCells, SeparableAndTreeAgreeWithBruteForceAcrossTheSeam) {
    // A grid from -10 to 40 degrees east, 35 to 70 north.
    std::vector<double> rows, cols, lat, lon;
    // Steps of 2.5 and 1.25 are exact in binary, so both loops reach their end values and give 15
    // rows and 41 columns.
    for (double y = 35.0; y <= 70.0; y += 2.5) rows.push_back(y);
    for (double x = -10.0; x <= 40.0; x += 1.25) cols.push_back(x);
    for (double y : rows)
        for (double x : cols) {
            lat.push_back(y);
            lon.push_back(x);
        }
    // The separable search sees only the row and column axes, so its answer means something for
    // this grid only if the full coordinates really repeat them.
    ASSERT_TRUE(is_separable_grid(lat.data(), lon.data(), rows.size(), cols.size()));
    const std::vector<double> s_lat{52.0, 36.1, 69.0, 45.0, 50.0};
    const std::vector<double> s_lon{355.0, 359.9, 0.1, 39.4, -9.9};
    const auto separable = nearest_cells_separable(rows.data(), rows.size(), cols.data(),
                                                   cols.size(), s_lat.data(), s_lon.data(), 5);
    const auto tree =
        nearest_cells_tree(lat.data(), lon.data(), lat.size(), s_lat.data(), s_lon.data(), 5);
    for (std::size_t s = 0; s < s_lat.size(); ++s) {
        const auto expected = brute_nearest(lat, lon, s_lat[s], s_lon[s]);
        EXPECT_EQ(separable[s], expected) << "station " << s;
        EXPECT_EQ(tree[s], expected) << "station " << s;
    }
    // 355 degrees meets -5, not 40.
    EXPECT_DOUBLE_EQ(lon[separable[0]], -5.0);
}

TEST(NearestCells, AStationMidwayTakesTheLargerCoordinatesAsTheStationSeries) {
    // Rows 48 and 49, columns 7 and 8, in either order: a station at 48.5,
    // 7.5 takes the cell at 49, 8 (xarray's nearest selection does).
    for (const bool descending : {false, true}) {
        const std::vector<double> rows =
            descending ? std::vector<double>{49.0, 48.0} : std::vector<double>{48.0, 49.0};
        const std::vector<double> cols =
            descending ? std::vector<double>{8.0, 7.0} : std::vector<double>{7.0, 8.0};
        // The second station is nearer to 48 than to 49, so the rule for ties must not touch its
        // row.
        const std::vector<double> s_lat{48.5, 48.2}, s_lon{7.5, 7.5};
        const auto nearest =
            nearest_cells_separable(rows.data(), 2, cols.data(), 2, s_lat.data(), s_lon.data(), 2);
        // The result is a flat index, row * 2 + column, which the division and the remainder take
        // apart.
        EXPECT_DOUBLE_EQ(rows[nearest[0] / 2], 49.0);
        EXPECT_DOUBLE_EQ(cols[nearest[0] % 2], 8.0);
        EXPECT_DOUBLE_EQ(rows[nearest[1] / 2], 48.0);
    }
}

TEST(NearestCells, MissingCoordinatesTakeNoPart) {
    // The cell without a latitude would be nearest by longitude alone, 1 degree from the station
    // at 6. It must be passed over for the cell at 10, which is 4 away.
    const std::vector<double> lat{0.0, 0.0, kNaN}, lon{0.0, 10.0, 5.0};
    const std::vector<double> s_lat{0.0, kNaN}, s_lon{6.0, 0.0};
    const auto tree = nearest_cells_tree(lat.data(), lon.data(), 3, s_lat.data(), s_lon.data(), 2);
    EXPECT_EQ(tree[0], 1);
    // A station without a position gets -1, which must be tested for before it is used as an
    // index.
    EXPECT_EQ(tree[1], -1);
    // The latitude changes from 0 to 1 within the first row, so one value per row cannot describe
    // this grid.
    EXPECT_FALSE(is_separable_grid(std::vector<double>{0, 1, 1, 1}.data(),
                                   std::vector<double>{0, 1, 0, 1}.data(), 2, 2));
}

TEST(FieldReductions, TimeMeanSkipsMissingValues) {
    // (time 3, cells 2), the second cell missing at every step.
    const std::vector<float> data{1.0f, NAN, 2.0f, NAN, NAN, NAN};
    std::vector<double> out(2);
    nan_mean_over_leading(data.data(), 3, 2, 2, out.data());
    // The mean divides by the two steps that have a value, not by all three; a cell without any
    // stays NaN.
    EXPECT_DOUBLE_EQ(out[0], 1.5);
    EXPECT_TRUE(std::isnan(out[1]));
}

TEST(FieldReductions, LevelSumsNeedOneValue) {
    // (time 2, level 2, cells 2): cell 1 all missing at time 0.
    const std::vector<double> data{1.0, kNaN, 2.0, kNaN, 3.0, 4.0, kNaN, 5.0};
    std::vector<double> sums(4), means(2);
    // One sum for each time and cell. A missing level adds nothing, so time 1 gives 3 and 4 + 5,
    // but where both levels are missing the sum is NaN and not 0.
    nan_sum_over_middle(data.data(), 2, 4, 2, 2, 2, sums.data());
    EXPECT_DOUBLE_EQ(sums[0], 3.0);
    EXPECT_TRUE(std::isnan(sums[1]));
    EXPECT_DOUBLE_EQ(sums[2], 3.0);
    EXPECT_DOUBLE_EQ(sums[3], 9.0);
    nan_mean_of_middle_sums(data.data(), 2, 4, 2, 2, 2, means.data());
    EXPECT_DOUBLE_EQ(means[0], 3.0);
    // Counting the missing sum as 0 would give 4.5.
    EXPECT_DOUBLE_EQ(means[1], 9.0);  // the missing column sum does not count as 0
}

TEST(FieldReductions, SummaryOfColumnIndices) {
    std::vector<double> values;
    for (int row = 0; row < 90; ++row)
        for (int col = 0; col < 180; ++col) values.push_back(col);
    // The NaN must change neither the count of 90 * 180 = 16200 nor the mean.
    values.push_back(kNaN);
    const FieldSummary summary = summarize(values.data(), values.size());
    EXPECT_EQ(summary.count, 16200u);
    EXPECT_DOUBLE_EQ(summary.min, 0.0);
    EXPECT_DOUBLE_EQ(summary.max, 179.0);
    EXPECT_DOUBLE_EQ(summary.mean, 89.5);
    // The closed form for 180 equally frequent whole numbers, with the squares divided by the full
    // count.
    EXPECT_DOUBLE_EQ(summary.std, std::sqrt((180.0 * 180.0 - 1.0) / 12.0));
}

TEST(FieldReductions, RegionCellsAcrossTheZeroMeridianAndFullCircle) {
    const std::vector<double> rows{30.0, 40.0, 50.0}, cols{0.0, 90.0, 180.0, 270.0, 355.0};
    // Each value spells its row and column, so 14 in the result is row 1, column 4.
    std::vector<double> field;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < cols.size(); ++j) field.push_back(10.0 * i + j);
    std::vector<double> out;
    // The region runs from 350 through 0 to 40, which takes the columns at 0 and 355, and both
    // latitude ends are inside. The values come in the order of the field, not from the region's
    // western edge.
    const std::size_t inside = append_in_region(field.data(), rows.data(), 3, cols.data(), 5,
                                                StationRegion({40.0, 50.0, 350.0, 40.0}), out);
    EXPECT_EQ(inside, 4u);
    EXPECT_EQ(out, (std::vector<double>{10.0, 14.0, 20.0, 24.0}));
    // Values are appended to what the vector already holds.
    out.clear();
    // 0 and 360 are the same place but must mean the full circle here, not an empty span.
    EXPECT_EQ(append_in_region(field.data(), rows.data(), 3, cols.data(), 5,
                               StationRegion({-90.0, 90.0, 0.0, 360.0}), out),
              15u);
}

TEST(PairStatistics, SinglePairAndConstantSeries) {
    const std::vector<double> obs{2.0}, mod{5.0};
    PairStatistics one = pair_statistics(obs.data(), mod.data(), 1);
    // The bias is model minus observation, 5 - 2. A single pair has no spread, so its correlation
    // is NaN.
    EXPECT_DOUBLE_EQ(one.bias, 3.0);
    EXPECT_DOUBLE_EQ(one.rmse, 3.0);
    EXPECT_TRUE(std::isnan(one.r));
    // In floating point the mean of three 0.1 can differ from 0.1 in the last digit, which leaves
    // a tiny false spread. The correlation must still be NaN and not a ratio of rounding errors.
    const std::vector<double> flat{0.1, 0.1, 0.1}, rising{1.0, 2.0, 3.0};
    EXPECT_TRUE(std::isnan(pair_statistics(flat.data(), rising.data(), 3).r));
    EXPECT_DOUBLE_EQ(pair_statistics(rising.data(), rising.data(), 3).r, 1.0);
}

TEST(PooledPercentiles, EqualTheGatheredPercentileBitForBit) {
    // A fixed seed makes a failure repeatable.
    std::mt19937_64 random(11);
    std::lognormal_distribution<double> values(-20.0, 2.0);
    std::vector<double> first(1500000), gathered;
    std::vector<float> second(700000);
    for (double& v : first) v = values(random);
    for (float& v : second) v = static_cast<float>(values(random));
    // Missing values go in first. Some infinities then overwrite one, as at index 5010, so the
    // reference is gathered only after all changes.
    for (std::size_t i = 0; i < first.size(); i += 10) first[i] = kNaN;
    for (std::size_t i = 5; i < first.size(); i += 1001) first[i] = INFINITY;
    second[7] = -INFINITY;
    // With 0 only NaN is left out and infinities take part in the ranking; with 1 they are dropped
    // as well.
    for (double finite_only : {0.0, 1.0}) {
        gathered.clear();
        for (double v : first)
            if (finite_only ? std::isfinite(v) : !std::isnan(v)) gathered.push_back(v);
        for (float v : second)
            if (finite_only ? std::isfinite(v) : !std::isnan(v)) gathered.push_back(v);
        // The pool refers to both buffers in place, and the flag in each entry marks the one that
        // holds floats.
        PooledValues pooled{
            {{first.data(), first.size(), false}, {second.data(), second.size(), true}},
            finite_only != 0.0};
        EXPECT_EQ(pooled_count(pooled), gathered.size());
        const std::vector<double> percents{0.0, 1.0, 50.0, 99.0, 100.0};
        const std::vector<double> ours = pooled_percentiles(pooled, percents);
        for (std::size_t k = 0; k < percents.size(); ++k) {
            // The reference function gets writable data, so each percentile starts from a fresh
            // copy.
            std::vector<double> scratch = gathered;
            const double expected = percentile_linear(scratch.data(), scratch.size(), percents[k]);
            // A NaN never equals itself, so an expected NaN needs its own check.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(ours[k]));
            else
                EXPECT_EQ(ours[k], expected) << percents[k];
        }
    }
}

TEST(PooledPercentiles, ManyEqualValuesAndNothingToCount) {
    // Almost all values are equal, so no split by value can make the group smaller. The 99th
    // percentile has rank 0.99 * 2'999'999, where both neighbours are 0, while the 100th is the
    // single 5.
    std::vector<double> zeros(3000000, 0.0);
    zeros[17] = 5.0;
    PooledValues pooled{{{zeros.data(), zeros.size(), false}}, false};
    EXPECT_EQ(pooled_percentiles(pooled, {99.0, 100.0}), (std::vector<double>{0.0, 5.0}));
    std::vector<double> missing(10, kNaN);
    // With no value to rank the answer is NaN for the requested percentage, not an empty list.
    PooledValues none{{{missing.data(), missing.size(), false}}, false};
    EXPECT_TRUE(std::isnan(pooled_percentiles(none, {50.0})[0]));
}

}  // namespace
}  // namespace plixa::map_charts
