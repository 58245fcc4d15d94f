/*
 * Feeds short words to the launcher's text checks and splitters and pins their answers at the
 * edges. Shape and meaning are tested apart: a month of 13 passes the date pattern but fails the
 * calendar check. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_words.hpp"
#include "workflow_text.hpp"

using namespace plixa::launcher;

TEST(SplitOption, OneDashFormOrTheOtherThenTheFirstEquals) {
    EXPECT_EQ(split_option("--user=a=b").name, "user");
    EXPECT_EQ(*split_option("--user=a=b").value, "a=b");
    EXPECT_EQ(split_option("-start_date=x").name, "start_date");
    // At most two dashes are taken off, so the third belongs to the name.
    EXPECT_EQ(split_option("---x").name, "-x");
    // No equals sign gives no value, while a bare equals sign gives an empty one; the two must
    // stay distinguishable.
    EXPECT_FALSE(split_option("--nml").value.has_value());
    EXPECT_EQ(*split_option("--nml=").value, "");
    EXPECT_EQ(split_option("-").name, "");
    EXPECT_EQ(split_option("--").name, "");
    EXPECT_EQ(split_option("-5").name, "5");
}

TEST(DateWords, PatternWithAsciiDigitsAndOneFinalLineFeed) {
    EXPECT_TRUE(is_date_word("2024-01-31"));
    EXPECT_TRUE(is_date_word("2024-13-45"));  // the calendar is not consulted
    // An accepted word can thus be 11 bytes long and end in a line feed.
    EXPECT_TRUE(is_date_word("2024-01-31\n"));
    EXPECT_FALSE(is_date_word("2024-01-31\n\n"));
    EXPECT_FALSE(is_date_word("2024-1-1"));
    EXPECT_FALSE(is_date_word("2024-01-310"));
    EXPECT_FALSE(is_date_word("20240131"));
    // The literal is split because a hex escape takes in every hex digit that follows, here the
    // 024 of the year.
    EXPECT_FALSE(
        is_date_word("\xd9\xa2"
                     "024-01-31"));  // Arabic-Indic digit two
    EXPECT_FALSE(is_date_word(""));
}

TEST(CalendarDates, RealDatesOnly) {
    EXPECT_TRUE(is_calendar_date("2024-02-29"));
    EXPECT_TRUE(is_calendar_date("0001-01-01"));
    EXPECT_FALSE(is_calendar_date("2023-02-29"));
    EXPECT_FALSE(is_calendar_date("2024-13-01"));
    EXPECT_FALSE(is_calendar_date("2024-00-10"));
    EXPECT_FALSE(is_calendar_date("2024-04-31"));
    EXPECT_FALSE(is_calendar_date("0000-01-01"));
    // The line feed that the pattern check lets through is refused here.
    EXPECT_FALSE(is_calendar_date("2024-01-01\n"));
}

TEST(ControlCharacters, C0DeleteAndC1) {
    // The length is given because a plain literal would end at the zero byte.
    EXPECT_TRUE(has_control_character(std::string("a\0b", 3)));
    EXPECT_TRUE(has_control_character("a\tb"));
    EXPECT_TRUE(has_control_character("a\x7f"));
    EXPECT_TRUE(has_control_character("\xc2\x85"));   // U+0085
    EXPECT_FALSE(has_control_character("\xc2\xa0"));  // no-break space
    EXPECT_FALSE(has_control_character("\xc3\xa9t\xc3\xa9"));
    // Shell syntax is printable, so this check does not report it.
    EXPECT_FALSE(has_control_character("$(rm -rf ~);`x`"));
}

TEST(PlainNames, RefuseWhatLeavesTheDirectoryOrReadsAsAnOption) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "-x", "a\nb", "/abs"})
        EXPECT_FALSE(is_plain_name(bad)) << bad;
    // Only one or two dots are refused as names; three dots are an ordinary name.
    for (const char* good : {"a", "b2ro", "none", "a.b", "...", "x-1", "\xc3\xa9t\xc3\xa9", "a;b"})
        EXPECT_TRUE(is_plain_name(good)) << good;
    // This looser check accepts a leading dash but still refuses separators and the parent
    // directory.
    EXPECT_TRUE(is_directory_entry_name("-x"));
    EXPECT_FALSE(is_directory_entry_name("a/b"));
    EXPECT_FALSE(is_directory_entry_name(".."));
}

TEST(TrailingComments, HashAfterBlankOutsideQuotes) {
    // Only the comment goes; the blank before the hash stays in the result.
    EXPECT_EQ(without_trailing_comment("255 # c"), "255 ");
    EXPECT_EQ(without_trailing_comment("255\t#c"), "255\t");
    EXPECT_EQ(without_trailing_comment("\"00\" # c"), "\"00\" ");
    EXPECT_EQ(without_trailing_comment("a#b"), "a#b");
    EXPECT_EQ(without_trailing_comment("#b"), "#b");
    EXPECT_EQ(without_trailing_comment("\"a # b\""), "\"a # b\"");
    EXPECT_EQ(without_trailing_comment("'a # b' # c"), "'a # b' ");
    // The escaped quote does not close the string, so the first hash is still inside it.
    EXPECT_EQ(without_trailing_comment("\"a \\\" # b\" # c"), "\"a \\\" # b\" ");
    // An escaped blank does not open a comment.
    EXPECT_EQ(without_trailing_comment("a\\ # b"), "a\\ # b");
    EXPECT_EQ(without_trailing_comment("\"open # never closed"), "\"open # never closed");
}

TEST(QuotedItems, PairedFromTheLeftEmptyPairsAreNoItems) {
    using Items = std::vector<std::string>;
    EXPECT_EQ(double_quoted_items("(\"O3\" \"NO2\" \"CO\")"), (Items{"O3", "NO2", "CO"}));
    // The empty pair uses up both its quotes. Otherwise its second quote would pair with the one
    // before O3 and yield a single blank as an item.
    EXPECT_EQ(double_quoted_items("(\"\" \"O3\" \"NO2\")"), (Items{"O3", "NO2"}));
    EXPECT_EQ(double_quoted_items("(\" pl O3 \")"), (Items{" pl O3 "}));
    EXPECT_EQ(double_quoted_items("('O3' NO2)"), Items{});
    EXPECT_EQ(double_quoted_items("(\"O3\" \"unclosed)"), (Items{"O3"}));
}
