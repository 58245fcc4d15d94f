/*
 * Pins, bit for bit through hexadecimal literals, the double that a value becomes after a trip
 * through CSV text, and the two tests that sort words into missing marks and plain text. A third
 * comes back as 3.333333333333e-01, so the text between keeps 13 significant digits.
 */
#include "csv_read_back.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plixa::io {
namespace {

TEST(CsvReadBack, RealsAsPandasScalesTheirDigits) {
    // Where the nearest double to the text and pandas' converter differ.
    EXPECT_EQ(csv_read_back(0x1.31563f99328ccp-487), 0x1.31563f9932729p-487);
    EXPECT_EQ(csv_read_back(0x1.128e8ceab5405p+182), 0x1.128e8ceab543cp+182);
    EXPECT_EQ(csv_read_back(0x1.c91d65515d8bbp+872), 0x1.c91d65515d72bp+872);
    // Exact where the power of ten is: the nearest double.
    EXPECT_EQ(csv_read_back(1.0 / 3.0), 3.333333333333e-01);
    EXPECT_EQ(csv_read_back(41.25), 41.25);
    EXPECT_EQ(csv_read_back(5e-324), 5e-324);
    // Both zeros compare equal, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(csv_read_back(-0.0)));
    EXPECT_TRUE(std::isnan(csv_read_back(std::nan(""))));
    EXPECT_EQ(csv_read_back(-INFINITY), -INFINITY);
}

TEST(CsvReadBack, WhichTextStaysText) {
    for (const char* na : {"", "NA", "NaN", "nan", "-nan", "NULL", "null", "#N/A", "<NA>", "n/a"})
        EXPECT_TRUE(is_na_text(na)) << na;
    EXPECT_FALSE(is_na_text("None"));
    EXPECT_FALSE(is_na_text(" NA"));
    for (const char* text : {"SY0001", "Hohenpeissenberg", "daily", "1,5", "12a", "None", "e1x"})
        EXPECT_TRUE(is_plainly_text(text)) << text;
    // False means only that the word might not be text: "NA" and "" are refused here and are
    // missing marks above.
    for (const char* maybe_number :
         {"12", "-1.5e3", " 7 ", "inf", "-Infinity", "+INF", "True", "false", "e", ".", "NA", ""})
        EXPECT_FALSE(is_plainly_text(maybe_number)) << maybe_number;
}

}  // namespace
}  // namespace plixa::io
