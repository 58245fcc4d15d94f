// The byte-level kernels of the parameter tables against their plain
// definitions, on random short texts (the shapes a table holds).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "csv_rows.hpp"
#include "table_text.hpp"

using namespace plixa::tables;

namespace {

// Both distributions include their upper bound, so the text may be empty or exactly max_length
// long. The alphabet must not be empty, or size() - 1 would wrap around.
std::string random_text(std::mt19937& rng, size_t max_length, const std::string& alphabet) {
    std::uniform_int_distribution<size_t> length(0, max_length);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length(rng), ' ');
    for (char& c : text) c = alphabet[pick(rng)];
    return text;
}

}  // namespace

TEST(FindBytes, MatchesStringViewFind) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200000; ++trial) {
        // The explicit length 6 keeps the zero byte in the alphabet, so a search that stops at a
        // terminator would be caught.
        std::string haystack = random_text(rng, 70, std::string("abcab\0", 6));
        std::string needle = random_text(rng, 5, "abc");
        // Starts run to one past the end, where even an empty needle is not found.
        size_t from = std::uniform_int_distribution<size_t>(0, haystack.size() + 1)(rng);
        ASSERT_EQ(find_bytes(haystack, needle, from), std::string_view(haystack).find(needle, from))
            << '"' << haystack << "\" / \"" << needle << "\" from " << from;
    }
}

TEST(Utf8, FirstInvalidByte) {
    EXPECT_EQ(first_invalid_utf8("plain ascii text, long enough for words"), std::nullopt);
    EXPECT_EQ(first_invalid_utf8("\xC2\xB5g/m3 \xE2\x82\x83 \xF0\x9F\x98\x80"), std::nullopt);
    // The result is the offset where the bad sequence starts, not where it breaks off: the
    // truncated one below gives 8, the place of its lead byte.
    EXPECT_EQ(first_invalid_utf8("0123456789\xB5"), 10u);          // a lone continuation byte
    EXPECT_EQ(first_invalid_utf8("ab\xC0\xAF"), 2u);               // an overlong form
    EXPECT_EQ(first_invalid_utf8("ab\xED\xA0\x80"), 2u);           // a surrogate
    EXPECT_EQ(first_invalid_utf8("ab\xF4\x90\x80\x80"), 2u);       // above U+10FFFF
    EXPECT_EQ(first_invalid_utf8("abcdefgh\xE2\x82"), 8u);         // cut short
}

TEST(Text, StripAndMicroSigns) {
    // Stripping includes U+00A0 and U+2003, so it must compare whole characters: the micro sign on
    // the next line starts with the same byte C2 as U+00A0.
    EXPECT_EQ(strip_space(" \t\xC2\xA0 kg \xE2\x80\x83\n"), "kg");
    EXPECT_EQ(strip_space("\xC2\xB5"), "\xC2\xB5");
    EXPECT_EQ(replace_micro_signs("\xC2\xB5g \xCE\xBCg"), "ug ug");
    EXPECT_EQ(derive_netcdf_name("pl_t_850"), "t_850");
    EXPECT_EQ(derive_netcdf_name("surface_o3"), "surface_o3");
}

TEST(CsvRecord, QuotedFieldsAcrossLines) {
    CsvRecord record(',');
    EXPECT_FALSE(record.feed("a,\"b", true));
    // A doubled quote yields one quote, text after the closing quote joins the field, and the
    // final comma opens an empty third field.
    EXPECT_TRUE(record.feed("c\"\"d\"e,", false));
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "a");
    EXPECT_EQ(record[1], "b\nc\"de");
    EXPECT_EQ(record[2], "");
    record.clear();
    EXPECT_TRUE(record.feed("", true));
    EXPECT_EQ(record.size(), 0u);
}
