// The byte-level kernels of the parameter tables: unit spellings, NetCDF
// names and CSV records.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "csv_rows.hpp"
#include "table_text.hpp"

using namespace plixa::param_tables;

TEST(Text, MicroSignsAndNetcdfNames) {
    // Two different characters look like a micro sign, U+00B5 and the Greek letter U+03BC; both
    // become a plain u.
    EXPECT_EQ(replace_micro_signs("\xC2\xB5g \xCE\xBCg"), "ug ug");
    EXPECT_EQ(derive_netcdf_name("pl_t_850"), "t_850");
    EXPECT_EQ(derive_netcdf_name("surface_o3"), "surface_o3");
}

TEST(CsvRecord, QuotedFieldsAcrossLines) {
    CsvRecord record(',');
    // The quote is still open at the end of this line, so the record is incomplete and the next
    // line continues the same field after a newline.
    EXPECT_FALSE(record.feed("a,\"b", true));
    EXPECT_TRUE(record.feed("c\"\"d\"e,", false));
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "a");
    EXPECT_EQ(record[1], "b\nc\"de");
    EXPECT_EQ(record[2], "");
    record.clear();
    EXPECT_TRUE(record.feed("", true));
    EXPECT_EQ(record.size(), 0u);
}
