// The pair kernel of the statistics tables, the map statistics and the
// scatter plots: values known by hand, and each edge rule.
#include "plixa/pure/pair_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace plixa {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

PairStatistics of(const std::vector<double>& x, const std::vector<double>& y,
                  const PairRules& rules = PairRules()) {
    return pair_statistics(x.data(), y.data(), x.size(), rules);
}

void expect_all_nan(const PairStatistics& s) {
    for (double v :
         {s.r, s.slope, s.intercept, s.rmse, s.bias, s.std_difference, s.mean_x, s.mean_y})
        EXPECT_TRUE(std::isnan(v));
}

TEST(PairStatistics, ThreePairsByHand) {
    // x 1, 2, 3 and y 2, 2, 5: deviations -1, 0, 1 and -1, -1, 2; y - x 1, 0, 2.
    const PairStatistics s = of({1, 2, 3}, {2, 2, 5});
    EXPECT_EQ(s.n, 3u);
    EXPECT_NEAR(s.r, std::sqrt(3.0) / 2.0, 1e-15);
    EXPECT_DOUBLE_EQ(s.slope, 1.5);  // sxy 3 / sxx 2
    EXPECT_DOUBLE_EQ(s.intercept, 0.0);
    EXPECT_NEAR(s.rmse, std::sqrt(5.0 / 3.0), 1e-15);
    EXPECT_DOUBLE_EQ(s.bias, 1.0);
    EXPECT_NEAR(s.std_difference, std::sqrt(2.0 / 3.0), 1e-15);
    EXPECT_DOUBLE_EQ(s.mean_x, 2.0);
    EXPECT_DOUBLE_EQ(s.mean_y, 3.0);
}

TEST(PairStatistics, TooFewPairsLeaveEveryStatisticNaN) {
    PairRules three;
    three.min_pairs = 3;
    const PairStatistics two = of({1, 2}, {3, 1}, three);
    EXPECT_EQ(two.n, 2u);
    expect_all_nan(two);
    EXPECT_FALSE(std::isnan(of({1, 2, 4}, {3, 1, 1}, three).r));

    const PairStatistics none = pair_statistics(nullptr, nullptr, 0);
    EXPECT_EQ(none.n, 0u);
    expect_all_nan(none);
}

TEST(PairStatistics, OnePairHasErrorsButNoCorrelationOrLine) {
    const PairStatistics one = of({3.0}, {1.0});
    EXPECT_DOUBLE_EQ(one.bias, -2.0);
    EXPECT_DOUBLE_EQ(one.rmse, 2.0);
    EXPECT_DOUBLE_EQ(one.std_difference, 0.0);
    EXPECT_TRUE(std::isnan(one.r));
    EXPECT_TRUE(std::isnan(one.slope));

    // Two pairs are correlated unless the rule asks for more.
    EXPECT_DOUBLE_EQ(of({1, 2}, {5, 3}).r, -1.0);
    PairRules three_for_r;
    three_for_r.min_pairs_for_r = 3;
    const PairStatistics two = of({1, 2}, {5, 3}, three_for_r);
    EXPECT_TRUE(std::isnan(two.r));
    EXPECT_DOUBLE_EQ(two.slope, -2.0);
}

TEST(PairStatistics, AConstantSeriesHasNoCorrelation) {
    // A constant x has no line either; a constant y has the flat one.
    const PairStatistics flat_x = of({0.1, 0.1, 0.1}, {1, 2, 4});
    EXPECT_TRUE(std::isnan(flat_x.r));
    EXPECT_TRUE(std::isnan(flat_x.slope));
    EXPECT_TRUE(std::isnan(flat_x.intercept));
    EXPECT_NEAR(flat_x.bias, 7.0 / 3.0 - 0.1, 1e-15);
    const PairStatistics flat_y = of({1, 2, 4}, {3, 3, 3});
    EXPECT_TRUE(std::isnan(flat_y.r));
    EXPECT_DOUBLE_EQ(flat_y.slope, 0.0);
    EXPECT_DOUBLE_EQ(flat_y.intercept, 3.0);
    EXPECT_NEAR(flat_y.std_difference, std::sqrt(14.0 / 9.0), 1e-15);
}

TEST(PairStatistics, ANaNMakesEveryStatisticOfItsPairsNaN) {
    const PairStatistics s = of({1, kNaN, 3}, {2, 5, 1});
    EXPECT_EQ(s.n, 3u);
    for (double v : {s.r, s.slope, s.intercept, s.rmse, s.bias, s.std_difference, s.mean_x})
        EXPECT_TRUE(std::isnan(v));
    EXPECT_DOUBLE_EQ(s.mean_y, 8.0 / 3.0);
}

TEST(PairStatistics, ValuesFarFromZeroKeepTheirPrecision) {
    // Around 1e9 with a unit spread (one-pass sums of squares would lose
    // every digit), and scaled to 1e200 and 1e-200 (squares that overflow
    // or underflow).
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(1e9 + (i % 7));
        y.push_back(1e9 + 2.0 * (i % 7) + 1.0);
    }
    const PairStatistics offset = of(x, y);
    EXPECT_NEAR(offset.slope, 2.0, 1e-9);
    EXPECT_NEAR(offset.r, 1.0, 1e-12);
    EXPECT_NEAR(offset.bias, 3.997, 1e-12);  // 1 + the mean of i % 7 over 1000 steps

    const std::vector<double> a = {1, 2, 3, 5}, b = {2, 1, 4, 4};
    const double expected = of(a, b).r;
    for (double scale : {1e200, 1e-200}) {
        std::vector<double> as, bs;
        for (double v : a) as.push_back(v * scale);
        for (double v : b) bs.push_back(v * scale);
        EXPECT_NEAR(of(as, bs).r, expected, 1e-14) << scale;
    }
}

TEST(KeepValidPairs, OneJointMaskInPlace) {
    std::vector<double> x = {1.0, kNaN, 3.0, 0.0, 4.0}, y = {2.0, 5.0, kNaN, 3.0, -1.0};
    const std::size_t kept = keep_valid_pairs(x.data(), y.data(), 5, x.data(), y.data());
    ASSERT_EQ(kept, 3u);
    EXPECT_EQ((std::vector<double>(x.begin(), x.begin() + 3)), (std::vector<double>{1, 0, 4}));
    EXPECT_EQ((std::vector<double>(y.begin(), y.begin() + 3)), (std::vector<double>{2, 3, -1}));
}

}  // namespace
}  // namespace plixa
