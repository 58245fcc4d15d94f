/*
 * Checks the scan that finds the smallest and largest value of a buffer and counts its numbers and
 * NaNs. Small hand-written buffers pin down the rules for NaN, infinities and empty input. Longer
 * ones are compared with a plain loop or have their extremes placed at chosen positions, so that a
 * value lost between vector blocks or in the tail is noticed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <vector>

#include "field_range.hpp"

using plixa::style::field_range;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(FieldRange, SkipsNaNWherever) {
    // NaNs stand first, in the middle and last, so a scan that seeds its bounds from the first
    // element would fail.
    const std::vector<double> values = {kNaN, 3.0, -1.5, kNaN, 7.25, 0.0, kNaN};
    const auto range = field_range(values.data(), values.size());
    EXPECT_EQ(range.min, -1.5);
    EXPECT_EQ(range.max, 7.25);
    EXPECT_EQ(range.values, 4u);
    EXPECT_EQ(range.nans, 3u);
}

TEST(FieldRange, Float32KeepsItsValuesExactly) {
    const std::vector<float> values = {0.1f, std::nanf(""), 1e-30f, 3.4e38f};
    const auto range = field_range(values.data(), values.size());
    // The bounds are doubles, so the expected value is the float widened to double; the double
    // literal 1e-30 would be a slightly different number.
    EXPECT_EQ(range.min, static_cast<double>(1e-30f));
    EXPECT_EQ(range.max, static_cast<double>(3.4e38f));
    EXPECT_EQ(range.nans, 1u);
}

TEST(FieldRange, InfinitiesAreValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {inf, 1.0, -inf};
    const auto range = field_range(values.data(), values.size());
    EXPECT_EQ(range.min, -inf);
    EXPECT_EQ(range.max, inf);
    EXPECT_EQ(range.values, 3u);
}

TEST(FieldRange, AllNaNAndEmptyHaveNoBounds) {
    const std::vector<double> nans = {kNaN, kNaN};
    const auto all_nan = field_range(nans.data(), nans.size());
    EXPECT_TRUE(std::isnan(all_nan.min));
    EXPECT_TRUE(std::isnan(all_nan.max));
    EXPECT_EQ(all_nan.values, 0u);
    EXPECT_EQ(all_nan.nans, 2u);

    // With a size of zero the null pointer must not be read.
    const auto empty = field_range(static_cast<const double*>(nullptr), 0);
    EXPECT_TRUE(std::isnan(empty.min));
    EXPECT_EQ(empty.values + empty.nans, 0u);
}

namespace {

// The plain loop the vector scan must agree with.
template <class T>
plixa::style::FieldRange reference(const std::vector<T>& values) {
    // Without any number these bounds would stay infinite where field_range gives NaN, so this
    // loop serves only buffers that hold at least one number.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::size_t nans = 0;
    for (T value : values) {
        if (std::isnan(value)) {
            ++nans;
            continue;
        }
        lo = std::min(lo, static_cast<double>(value));
        hi = std::max(hi, static_cast<double>(value));
    }
    return {lo, hi, values.size() - nans, nans};
}

template <class T>
void expect_matches_reference(std::size_t size, unsigned seed) {
    std::vector<T> values(size);
    unsigned state = seed;
    // Unsigned arithmetic wraps around, so a given seed yields the same values on each run and a
    // failure can be repeated.
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (T& value : values) {
        const unsigned r = next();
        // About one value in seven becomes NaN. The others are whole numbers from -100000 to
        // 100000 divided by 7, so they lie within about ±14285.7 and mostly need rounding. The
        // shift leaves at most 24 bits, which keeps the int, and so the remainder, from being
        // negative.
        value = (r % 7 == 0) ? std::numeric_limits<T>::quiet_NaN()
                             : static_cast<T>(static_cast<int>(r >> 8) % 200001 - 100000) / 7;
    }
    const auto got = field_range(values.data(), values.size());
    const auto want = reference(values);
    EXPECT_EQ(got.min, want.min) << "size " << size;
    EXPECT_EQ(got.max, want.max) << "size " << size;
    EXPECT_EQ(got.nans, want.nans) << "size " << size;
    EXPECT_EQ(got.values, want.values) << "size " << size;
}

}  // namespace

TEST(FieldRange, LongBuffersMatchThePlainLoop) {
    // Lengths around the vector widths, so the scalar tail is exercised too.
    for (std::size_t size : {15u, 16u, 17u, 31u, 33u, 1000u, 4099u, 100003u}) {
        expect_matches_reference<float>(size, static_cast<unsigned>(size));
        expect_matches_reference<double>(size, static_cast<unsigned>(size) + 1);
    }
}

TEST(FieldRange, ExtremesAnywhere) {
    // The two extremes mirror each other: at 5 the minimum is at index 5 and the maximum at 994.
    // Since 999 is odd they can never share an index.
    for (std::size_t at : {0u, 5u, 16u, 63u, 64u, 999u}) {
        std::vector<float> values(1000, 1.0f);
        values[at] = -5.0f;
        values[999 - at] = 9.0f;
        const auto range = field_range(values.data(), values.size());
        EXPECT_EQ(range.min, -5.0) << at;
        EXPECT_EQ(range.max, 9.0) << at;
    }
}

// A buffer this long reaches the vector scan, where blocks without a single number must still end
// in NaN bounds.
TEST(FieldRange, LongAllNaN) {
    const std::vector<float> nans(1000, std::nanf(""));
    const auto range = field_range(nans.data(), nans.size());
    EXPECT_TRUE(std::isnan(range.min));
    EXPECT_EQ(range.nans, 1000u);
    EXPECT_EQ(range.values, 0u);
}
