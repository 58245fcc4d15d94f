/*
 * Runs the scatter kernels on small arrays whose results can be worked out by hand: pair
 * statistics, histogram axes and ranges, density ordering, pair filters and a mean. The kernels
 * take raw pointers with a length, and those that produce arrays write into buffers the test has
 * already sized. Missing values are NaN, and the treatment differs by kernel: sums carry NaN
 * through, extremes and the mean skip it, the range reports it and the filters drop the pair.
 */
#include "scatter_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace plixa::scatter_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PairStatistics, MatchesTheTextbookFormulas) {
    const std::vector<double> x = {1.0, 2.0, 3.0, 4.0, 5.0};
    const std::vector<double> y = {2.0, 4.1, 5.9, 8.2, 9.8};
    const ScatterStatistics s = scatter_statistics(x.data(), y.data(), x.size());
    EXPECT_EQ(s.n, 5u);
    // Least squares by hand: mean x 3, mean y 6, sxy 19.7, sxx 10.
    EXPECT_NEAR(s.slope, 1.97, 1e-14);
    EXPECT_NEAR(s.intercept, 6.0 - 1.97 * 3.0, 1e-13);
    // Bias is mean y minus mean x, here 6 - 3, so a positive value means y runs above x.
    EXPECT_NEAR(s.bias, 3.0, 1e-14);
    EXPECT_DOUBLE_EQ(s.ref_min, 1.0);
    EXPECT_DOUBLE_EQ(s.exp_max, 9.8);
    EXPECT_GT(s.r, 0.99);
    EXPECT_LE(s.r, 1.0);
}

TEST(PairStatistics, LargeOffsetsDoNotCancel) {
    // Values around 1e9 with unit spread: one-pass sums of squares about
    // zero would lose every digit of the variance.
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        // With k = i % 7, x is 1e9 + k and y is 1e9 + 2k + 1, which lies exactly on a line of
        // slope 2.
        x.push_back(1e9 + (i % 7));
        y.push_back(1e9 + 2.0 * (i % 7) + 1.0);
    }
    const ScatterStatistics s = scatter_statistics(x.data(), y.data(), x.size());
    EXPECT_NEAR(s.slope, 2.0, 1e-9);
    EXPECT_NEAR(s.r, 1.0, 1e-12);
}

TEST(PairStatistics, ConstantReferenceHasNoLine) {
    const std::vector<double> x = {3.0, 3.0, 3.0}, y = {1.0, 2.0, 4.0};
    const ScatterStatistics s = scatter_statistics(x.data(), y.data(), x.size());
    EXPECT_TRUE(std::isnan(s.slope));
    EXPECT_TRUE(std::isnan(s.intercept));
    EXPECT_TRUE(std::isnan(s.r));
    // A zero spread in x leaves slope, intercept and r undefined, but the bias needs only the two
    // means: 7/3 - 3 = -2/3.
    EXPECT_NEAR(s.bias, 7.0 / 3.0 - 3.0, 1e-15);
}

TEST(PairStatistics, NanPropagatesButExtremesSkipIt) {
    const std::vector<double> x = {1.0, kNaN, 3.0}, y = {2.0, 5.0, 1.0};
    const ScatterStatistics s = scatter_statistics(x.data(), y.data(), x.size());
    EXPECT_TRUE(std::isnan(s.r));
    EXPECT_TRUE(std::isnan(s.rmse));
    EXPECT_DOUBLE_EQ(s.ref_min, 1.0);
    EXPECT_DOUBLE_EQ(s.ref_max, 3.0);
}

TEST(HistogramAxis, BinsFollowNumpysEdgesAndRightClosedLastBin) {
    const HistogramAxis axis(0.0, 1.0, 10);
    EXPECT_EQ(axis.bin_of(0.0), 0);
    EXPECT_EQ(axis.bin_of(0.1), 1);  // on an inner edge: the bin to its right
    EXPECT_EQ(axis.bin_of(0.3), 2);  // edge 3 is 3 * 0.1 = 0.30000000000000004, above 0.3
    EXPECT_EQ(axis.bin_of(0.95), 9);
    EXPECT_EQ(axis.bin_of(1.0), 9);  // the largest value stays in the last bin
}

TEST(AutoRange, EqualValuesAreWidenedAndNanIsRefused) {
    const std::vector<double> same = {5.0, 5.0};
    const AutoRange range = auto_range(same.data(), same.size());
    EXPECT_TRUE(range.finite);
    // Equal values would give an axis of zero width, so half a unit is added on each side of 5.
    EXPECT_DOUBLE_EQ(range.min, 4.5);
    EXPECT_DOUBLE_EQ(range.max, 5.5);
    const std::vector<double> missing = {1.0, kNaN};
    EXPECT_FALSE(auto_range(missing.data(), missing.size()).finite);
}

TEST(DensityOrder, DensestCellComesLastAndLastBinsCount) {
    // Three pairs in one cell, one alone at the upper corner.
    const std::vector<double> x = {0.0, 0.01, 0.02, 1.0}, y = {0.0, 0.01, 0.02, 1.0};
    std::vector<double> xs(4), ys(4), density(4);
    density_order(x.data(), y.data(), x.size(), 10, xs.data(), ys.data(), density.data());
    // With 10 bins per axis the first three pairs share the lowest cell and (1, 1) falls in the
    // right-closed last one, so its count is 1, not 0. Output runs from sparse to dense, and pairs
    // of equal density stay in input order.
    EXPECT_EQ(density, (std::vector<double>{1.0, 3.0, 3.0, 3.0}));
    EXPECT_DOUBLE_EQ(xs[0], 1.0);
    EXPECT_EQ((std::vector<double>{xs[1], xs[2], xs[3]}), (std::vector<double>{0.0, 0.01, 0.02}));
}

TEST(Pairs, JointMasksAndPositiveFilter) {
    const std::vector<double> a = {1.0, kNaN, 3.0, 0.0, 4.0};
    const std::vector<double> b = {2.0, 5.0, kNaN, 3.0, -1.0};
    std::vector<double> oa(5), ob(5);
    // The kept pairs are (1, 2), (0, 3) and (4, -1), packed at the front of the outputs. The
    // positive filter then leaves only (1, 2), because zero fails it as well as a negative on
    // either side.
    EXPECT_EQ(keep_valid_pairs(a.data(), b.data(), 5, oa.data(), ob.data()), 3u);
    EXPECT_EQ((std::vector<double>{oa[0], oa[1], oa[2]}), (std::vector<double>{1.0, 0.0, 4.0}));
    EXPECT_EQ(keep_positive_pairs(a.data(), b.data(), 5, oa.data(), ob.data()), 1u);
    EXPECT_DOUBLE_EQ(ob[0], 2.0);
}

TEST(MeanSkippingMissing, NanIgnoredAndEmptyIsNan) {
    const std::vector<double> v = {1.0, kNaN, 3.0};
    EXPECT_DOUBLE_EQ(mean_skipping_missing(v.data(), v.size()), 2.0);
    const std::vector<double> none = {kNaN};
    // With no value present the result is NaN, so it can't be mistaken for a real mean of 0.
    EXPECT_TRUE(std::isnan(mean_skipping_missing(none.data(), none.size())));
}

}  // namespace
}  // namespace plixa::scatter_charts
