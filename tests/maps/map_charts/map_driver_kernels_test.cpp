/*
 * Checks the numbers behind map fields and station values on arrays small enough to work out by
 * hand, with missing values where they would spoil a sum. Fields are flat arrays with steps
 * outermost and cells innermost. Results go into buffers sized by the caller, while the returned
 * structures carry means and counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "difference_kernels.hpp"
#include "station_value_kernels.hpp"

namespace plixa::map_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SumAndAverage, ColumnsWithoutValuesStayMissing) {
    // 2 steps x 2 levels x 2 cells; cell 0 never has a value.
    const std::vector<float> data = {kNaN, 1.f, kNaN, 2.f,    // step 0: levels 0, 1
                                     kNaN, 3.f, kNaN, kNaN};  // step 1
    std::vector<float> out(2);
    // The flag asks for the levels to be summed before the steps are averaged.
    const ReductionMeans means = sum_and_average(data.data(), 2, 2, 2, true, out.data());
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_FLOAT_EQ(out[1], 3.f);  // (1 + 2) and 3, averaged
    // This mean is taken over the level sums 3 and 3; the single values 1, 2 and 3 would give 2.
    EXPECT_DOUBLE_EQ(means.before, 3.0);
    EXPECT_DOUBLE_EQ(means.after, 3.0);
}

TEST(SumAndAverage, TimeMeanSkipsMissingSteps) {
    const std::vector<double> data = {1.0, kNaN, 3.0, 4.0};  // 2 steps x 2 cells
    std::vector<double> out(2);
    const ReductionMeans means = sum_and_average(data.data(), 2, 1, 2, false, out.data());
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[1], 4.0);
    // Before averaging, three values count alike, (1 + 3 + 4) / 3; afterwards each cell counts
    // once, (2 + 4) / 2.
    EXPECT_DOUBLE_EQ(means.before, 8.0 / 3.0);
    EXPECT_DOUBLE_EQ(means.after, 3.0);
}

TEST(Differences, LogMaskAndScaledDifference) {
    const std::vector<double> exp = {10.0, 0.0, 100.0}, ref = {1.0, 1.0, -1.0};
    std::vector<double> out(3);
    const LogDifferenceSummary logs = log_difference(exp.data(), ref.data(), 3, out.data());
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_TRUE(std::isnan(out[1]) && std::isnan(out[2]));
    // Each field's mean uses its own positive values, so 100 counts here although its partner is
    // negative. The difference needs both positive, which leaves one cell.
    EXPECT_DOUBLE_EQ(logs.mean_log_exp, 1.5);  // log10 10 and 100
    EXPECT_DOUBLE_EQ(logs.mean_log_ref, 0.0);
    EXPECT_EQ(logs.difference.count, 1u);
    const DifferenceSummary plain = scaled_difference(exp.data(), ref.data(), 3, 10.0, out.data());
    // No mask applies here: (100 + 1) * 10 is 1010, and (0 - 1) * 10 gives the minimum.
    EXPECT_DOUBLE_EQ(out[2], 1010.0);
    EXPECT_DOUBLE_EQ(plain.min, -10.0);
}

TEST(StationGather, GroupsByCodeAndKeepsTheFirstRow) {
    // A code is the index of a station, and -1 belongs to none.
    const std::vector<std::int64_t> codes = {1, 0, 1, -1, 0};
    const std::vector<double> lat = {1, 2, 3, 4, kNaN}, lon = {1, 2, 3, 4, 5};
    const std::vector<double> obs = {10, kNaN, 30, 40, 50}, model = {1, 2, 3, 4, 5};
    const StationGather gather = gather_station_values(codes.data(), 2, lat.data(), lon.data(),
                                                       {obs.data(), model.data()}, 5, 0);
    EXPECT_EQ(gather.columns[0].valid_rows, 3u);  // the row without a station counts
    EXPECT_EQ(gather.columns[0].count[0], 0u);    // row 1 has no value, row 4 no position
    EXPECT_EQ(gather.columns[0].first_row[1], 0u);
    // Rows 0 and 2 give (10 + 30) / 2.
    EXPECT_DOUBLE_EQ(gather.columns[0].mean[1], 20.0);
    // Row 1 lacks an observation but still counts for the model column.
    EXPECT_DOUBLE_EQ(gather.columns[1].mean[0], 2.0);
    EXPECT_EQ(gather.observations.count, 3u);
    EXPECT_DOUBLE_EQ(gather.observations.mean, 80.0 / 3.0);
    // The squares are divided by the count of 3, not by 2.
    EXPECT_NEAR(gather.observations.std,
                std::sqrt((100.0 + 900 + 1600) / 3 - std::pow(80.0 / 3, 2)), 1e-12);
}

TEST(PositionCodes, AscendingPairsAndMissingPositions) {
    const std::vector<double> lat = {5, 1, 5, kNaN, 1}, lon = {0, 9, 0, 1, 2};
    std::vector<std::int64_t> codes(5);
    // Pairs are numbered by latitude, then longitude: (1, 2), (1, 9), (5, 0). Equal pairs share a
    // code, and a missing coordinate gives -1, which is not counted.
    EXPECT_EQ(position_codes(lat.data(), lon.data(), 5, codes.data()), 3u);
    EXPECT_EQ(codes, (std::vector<std::int64_t>{2, 1, 2, -1, 0}));
}

}  // namespace
}  // namespace plixa::map_charts
