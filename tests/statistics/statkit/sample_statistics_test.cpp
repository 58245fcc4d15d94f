// The statistics kernels on small samples whose results are known exactly.
#include "sample_statistics.hpp"

#include "plixa/pure/pair_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace plixa::statkit;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ExperimentStatistics, ThreePairsGiveEveryStatistic) {
    std::vector<double> obs = {1, 2, 3}, model = {2, 2, 5};
    Scratch scratch;
    // A null time mask means that no row lacks a time.
    ExperimentStatistics s = experiment_statistics({nullptr, 3}, obs.data(), model.data(), scratch);
    EXPECT_EQ(s.count, 3u);
    // Around the means 2 and 3 the sums are sxy 3, sxx 2 and syy 6, so r = 3 / sqrt(12).
    EXPECT_NEAR(s.r, std::sqrt(3.0) / 2.0, 1e-15);
    EXPECT_NEAR(s.r2, 0.75, 1e-15);
    EXPECT_NEAR(s.rmse, std::sqrt(5.0 / 3.0), 1e-15);
    // The two fields have opposite signs: mb is model minus observation, bias is observation minus
    // model.
    EXPECT_DOUBLE_EQ(s.mb, 1.0);
    EXPECT_DOUBLE_EQ(s.bias, -1.0);
    // The spread is that of obs - model, here -1, 0 and -2, divided by n and not n - 1. Mean,
    // extremes and median below describe the model values alone.
    EXPECT_NEAR(s.std_dev, std::sqrt(2.0 / 3.0), 1e-15);
    EXPECT_DOUBLE_EQ(s.mean, 3.0);
    EXPECT_EQ(s.min, 2.0);
    EXPECT_EQ(s.max, 5.0);
    EXPECT_EQ(s.median, 2.0);
}

TEST(ExperimentStatistics, OnlyCompleteRowsCount) {
    // Row 1 lacks a time, row 2 an observation, row 4 a model value.
    std::vector<unsigned char> time = {1, 0, 1, 1, 1, 1, 1};
    std::vector<double> obs = {1, 9, kNaN, 2, 7, 3, 4};
    std::vector<double> model = {2, 9, 9, 2, kNaN, 5, 4};
    Scratch scratch;
    ExperimentStatistics s =
        experiment_statistics({time.data(), 7}, obs.data(), model.data(), scratch);
    // Counting rows from 0, the complete ones are 0, 3, 5 and 6, with model values 2, 2, 5 and 4.
    EXPECT_EQ(s.count, 4u);
    EXPECT_EQ(complete_rows({time.data(), 7}, obs.data(), model.data()), 4u);
    EXPECT_DOUBLE_EQ(s.mean, 13.0 / 4.0);
    EXPECT_DOUBLE_EQ(s.median, 3.0);  // of 2, 2, 4, 5

    // Observation statistics ignore the model, so row 4 with its 7 counts here although it was
    // left out above.
    ObservationStatistics o = observation_statistics({time.data(), 7}, obs.data(), scratch);
    EXPECT_EQ(o.count, 5u);  // 1, 2, 7, 3, 4
    EXPECT_DOUBLE_EQ(o.mean, 17.0 / 5.0);
    EXPECT_EQ(o.min, 1.0);
    EXPECT_EQ(o.max, 7.0);
    EXPECT_EQ(o.median, 3.0);
}

TEST(ExperimentStatistics, TwoPairsGiveOnlyTheCount) {
    std::vector<double> obs = {1, 2, kNaN}, model = {3, 1, 1};
    Scratch scratch;
    ExperimentStatistics s = experiment_statistics({nullptr, 3}, obs.data(), model.data(), scratch);
    EXPECT_EQ(s.count, 2u);
    // Three complete pairs are the minimum. Below that the count is still reported, while every
    // other statistic stays NaN.
    for (double v : {s.r, s.r2, s.rmse, s.mb, s.bias, s.std_dev, s.mean, s.min, s.max, s.median})
        EXPECT_TRUE(std::isnan(v));
}

TEST(ExperimentStatistics, ConstantModelHasNoCorrelation) {
    std::vector<double> obs = {1, 2, 4}, model = {3, 3, 3};
    Scratch scratch;
    ExperimentStatistics s = experiment_statistics({nullptr, 3}, obs.data(), model.data(), scratch);
    EXPECT_TRUE(std::isnan(s.r));
    EXPECT_TRUE(std::isnan(s.r2));
    EXPECT_NEAR(s.std_dev, std::sqrt(14.0 / 9.0), 1e-15);  // of obs - model: -2, -1, 1
}

TEST(PearsonR, HugeAndTinyValuesNeitherOverflowNorUnderflow) {
    std::vector<double> x = {1, 2, 3, 5}, y = {2, 1, 4, 4};
    double expected = plixa::pair_statistics(x.data(), y.data(), 4).r;
    // Correlation does not depend on scale, but squaring 1e200 overflows a double and squaring
    // 1e-200 gives zero, so plain sums of squares would fail here.
    for (double scale : {1e200, 1e-200}) {
        std::vector<double> xs, ys;
        for (double v : x) xs.push_back(v * scale);
        for (double v : y) ys.push_back(v * scale);
        EXPECT_NEAR(plixa::pair_statistics(xs.data(), ys.data(), 4).r, expected, 1e-14) << scale;
    }
}

TEST(StepwiseCorrelation, NeedsThreePairsAndASpread) {
    std::vector<double> obs = {1, 2, 3}, mod = {1, 3, 2};
    EXPECT_FALSE(stepwise_correlation(obs.data(), mod.data(), 2).defined);
    StepwiseCorrelation r = stepwise_correlation(obs.data(), mod.data(), 3);
    ASSERT_TRUE(r.defined);
    // Around the means sxy is 1 and both sums of squares are 2, hence 0.5.
    EXPECT_DOUBLE_EQ(r.r, 0.5);
    EXPECT_NEAR(r.flipped, -r.r, 1e-15);
    std::vector<double> flat = {2, 2, 2};
    EXPECT_FALSE(stepwise_correlation(flat.data(), mod.data(), 3).defined);
}

}  // namespace
