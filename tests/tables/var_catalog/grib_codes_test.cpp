/*
 * Checks how parameter codes and names are reduced to canonical texts, so that different spellings
 * of one thing compare equal. Numeric codes come out after a # and all other texts after a $,
 * which keeps the two kinds apart.
 */
#include <gtest/gtest.h>

#include "grib_codes.hpp"

using plixa::var_catalog::canonical_grib_code;

TEST(CanonicalGribCode, BaseTableIsTheParameterNumber) {
    EXPECT_EQ(canonical_grib_code("210.128"), "#210");
    EXPECT_EQ(canonical_grib_code("210"), canonical_grib_code("210.128"));
    EXPECT_EQ(canonical_grib_code("0210.0128"), "#210");
}

TEST(CanonicalGribCode, OtherTablesAreTableTimesThousandPlusParameter) {
    EXPECT_EQ(canonical_grib_code("73.210"), "#210073");
    // The table follows the point: 210 * 1000 + 73.
    EXPECT_EQ(canonical_grib_code("128.210"), "#210128");
    EXPECT_NE(canonical_grib_code("128.210"), canonical_grib_code("210.128"));
    EXPECT_EQ(canonical_grib_code("128.0"), "#128");
    // The result has 24 digits, more than a 64-bit integer holds.
    EXPECT_EQ(canonical_grib_code("5.999999999999999999999"), "#999999999999999999999005");
    // The parts are added with carry, 2000 + 123456, not joined as text.
    EXPECT_EQ(canonical_grib_code("123456.2"), "#125456");
}

TEST(CanonicalGribCode, OtherTextsAreThemselves) {
    EXPECT_EQ(canonical_grib_code("1.2.3"), "$1.2.3");
    EXPECT_EQ(canonical_grib_code("a.b"), "$a.b");
    EXPECT_EQ(canonical_grib_code("2t"), "$2t");
    EXPECT_EQ(canonical_grib_code(".5"), "$.5");
    EXPECT_EQ(canonical_grib_code(""), "$");
}

using plixa::var_catalog::normalized_ascii_name;

TEST(NormalizedAsciiName, LowerCasesWritesPointsAndTrims) {
    // Every p turns into a point, including the first letter.
    EXPECT_EQ(normalized_ascii_name("PM2p5"), ".m2.5");
    EXPECT_EQ(normalized_ascii_name("PM2.5"), ".m2.5");
    EXPECT_EQ(normalized_ascii_name(" \tSO4_as \x1f"), "so4_as");
    EXPECT_EQ(normalized_ascii_name("a b"), "a b");
    EXPECT_EQ(normalized_ascii_name("   "), "");
}
