// Python's str rules on UTF-8 bytes, against the answers Python gives and,
// for the substring search, against std::string_view::find on random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "plixa/pure/strings.hpp"

namespace plixa {
namespace {

// Draws a length from 0 to max_length, both included, so empty texts occur. The alphabet must not
// be empty, or size() - 1 wraps around; a letter listed twice is drawn twice as often.
std::string random_text(std::mt19937& rng, size_t max_length, const std::string& alphabet) {
    std::uniform_int_distribution<size_t> length(0, max_length);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length(rng), ' ');
    for (char& c : text) c = alphabet[pick(rng)];
    return text;
}

// The fixed seed repeats the same texts on each run, so a failure can be reproduced.
TEST(FindBytes, MatchesStringViewFind) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200000; ++trial) {
        // The explicit length 6 keeps the zero byte in the alphabet; without it the string would
        // end at "abcab". Haystacks with zero bytes show that the search goes by length and not by
        // a terminator.
        std::string haystack = random_text(rng, 70, std::string("abcab\0", 6));
        std::string needle = random_text(rng, 5, "abc");
        // Reaches one past the end of the haystack, where even an empty needle is not found.
        size_t from = std::uniform_int_distribution<size_t>(0, haystack.size() + 1)(rng);
        ASSERT_EQ(find_bytes(haystack, needle, from), std::string_view(haystack).find(needle, from))
            << '"' << haystack << "\" / \"" << needle << "\" from " << from;
    }
}

// The result is the offset where the broken sequence starts, not that of the byte that breaks it:
// "abcdefgh" followed by a cut sequence gives 8.
TEST(Utf8, FirstInvalidByte) {
    EXPECT_EQ(first_invalid_utf8("plain ascii text, long enough for words"), std::nullopt);
    EXPECT_EQ(first_invalid_utf8("\xC2\xB5g/m3 \xE2\x82\x83 \xF0\x9F\x98\x80"), std::nullopt);
    EXPECT_EQ(first_invalid_utf8("0123456789\xB5"), 10u);     // a lone continuation byte
    EXPECT_EQ(first_invalid_utf8("ab\xC0\xAF"), 2u);          // an overlong form
    EXPECT_EQ(first_invalid_utf8("ab\xED\xA0\x80"), 2u);      // a surrogate
    EXPECT_EQ(first_invalid_utf8("ab\xF4\x90\x80\x80"), 2u);  // above U+10FFFF
    EXPECT_EQ(first_invalid_utf8("abcdefgh\xE2\x82"), 8u);    // cut short
    EXPECT_EQ(without_bom("\xEF\xBB\xBFid"), "id");
}

// length is an output: the bytes to step over. A broken sequence gives U+FFFD with length 1, so a
// loop over the text still advances and looks at the next byte afresh.
TEST(Utf8, CodePointsAndBrokenSequences) {
    size_t length;
    EXPECT_EQ(code_point_at("\xE2\x80\x83", 0, length), U'\u2003');
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(code_point_at("\xE2\x80", 0, length), U'\uFFFD');  // cut short: one byte
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(code_point_at("\xC2x", 0, length), U'\uFFFD');  // no continuation byte
    EXPECT_EQ(length, 1u);
}

// str.strip() in Python: every character str.isspace() holds for, and no
// other (U+200B ZERO WIDTH SPACE and U+FEFF are not space).
TEST(PythonSpace, StripRemovesWhatPythonRemoves) {
    struct Case {
        std::string_view text, stripped;
    };
    // The second literal is split before the "a" because a hex escape takes all hex digits that
    // follow, and "\x1fa" would be read as one escape.
    const Case cases[] = {
        {" \t\xC2\xA0 kg \xE2\x80\x83\n", "kg"},
        {"\x1c\x1d\x1e\x1f"
         "a\x0b\x0c",
         "a"},
        {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9\xE3\x80\x80", "x"},
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},
        {"\xC2\xB5", "\xC2\xB5"},
        {"  ", ""},
        {"a\xE2\x80", "a\xE2\x80"},  // a broken sequence is not space
    };
    for (const Case& c : cases) EXPECT_EQ(strip_python_space(c.text), c.stripped) << c.text;
    // Space inside the text stays, and the control character 0x1F counts as space here too.
    EXPECT_EQ(strip_ascii_space("\t a b \x1f"), "a b");
    EXPECT_FALSE(is_python_space(U'\u200B'));
    EXPECT_TRUE(is_python_space(U'\u205F'));
}

// Bytes outside ASCII pass through unchanged: the two bytes of a capital A umlaut are not lowered.
// Texts of different length are unequal even when one begins the other.
TEST(AsciiCase, LettersOnly) {
    EXPECT_EQ(ascii_lower("O3_Surface \xC3\x84"), "o3_surface \xC3\x84");
    EXPECT_EQ(ascii_upper("eu-west \xC3\xA4"), "EU-WEST \xC3\xA4");
    EXPECT_TRUE(ascii_iequals("SINCE", "since"));
    EXPECT_FALSE(ascii_iequals("since", "sinc"));
    EXPECT_TRUE(has_ascii_upper("abC"));
    EXPECT_FALSE(is_ascii("a\xC3\xA4"));
}

TEST(ReplaceAll, OnePassAsStrReplace) {
    // The first two letters become "a" and the third is kept. Scanning the replaced text again
    // would shrink the result to "a".
    EXPECT_EQ(replace_all("aaa", "aa", "a"), "aa");
    EXPECT_EQ(replace_all("ug/m3 ug", "ug", "\xC2\xB5g"), "\xC2\xB5g/m3 \xC2\xB5g");
    // An empty search text changes nothing, rather than matching between the characters.
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_TRUE(starts_with("months since", "months"));
    EXPECT_TRUE(ends_with("file.nc", ".nc"));
    EXPECT_FALSE(ends_with("nc", ".nc"));
}

}  // namespace
}  // namespace plixa

// A field is quoted if it holds a comma, a quote or a line feed, and for a carriage return only
// while the flag is on. Blank and empty fields stay bare. Quotes inside are doubled, so the 8
// characters of Say "hi" become 12.
TEST(PureStrings, CsvQuotingIsMinimal) {
    auto field = [](std::string_view text, bool quote_carriage_return = true) {
        std::string out;
        plixa::append_csv_field(out, text, quote_carriage_return);
        return out;
    };
    EXPECT_EQ(field("Hill Top"), "Hill Top");
    EXPECT_EQ(field("  "), "  ");
    EXPECT_EQ(field(""), "");
    EXPECT_EQ(field("Hill, North"), "\"Hill, North\"");
    EXPECT_EQ(field("Say \"hi\""), "\"Say \"\"hi\"\"\"");
    EXPECT_EQ(field("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(field("cr\r"), "\"cr\r\"");
    EXPECT_EQ(field("cr\r", false), "cr\r");
    EXPECT_EQ(field("two\nlines", false), "\"two\nlines\"");
}
