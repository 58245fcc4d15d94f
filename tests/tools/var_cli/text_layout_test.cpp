/*
 * Checks the text helpers behind fixed-width tables and behind reading an ini text that follows
 * some leading lines. Cells are measured in characters, so multi-byte UTF-8 must be neither split
 * nor over-padded. The ini cases cover where the text starts and how registry lines are rewritten
 * on the way.
 */
#include <gtest/gtest.h>

#include <string>

#include "text_layout.hpp"

using namespace plixa::var_cli;

TEST(TableCells, CutToOneLessThanTheColumnThenPaddedByCharacters) {
    EXPECT_EQ(table_cell("O3", 5), "O3   ");
    EXPECT_EQ(table_cell("abcdef", 5), "abcd ");
    // Four characters fill the usable width of a five-wide column exactly, so nothing is cut and
    // one blank still separates the next cell.
    EXPECT_EQ(table_cell("abcd", 5), "abcd ");
    EXPECT_EQ(table_cell("", 3), "   ");
    // "µg m-3" is six characters (seven bytes); "é" two bytes, one character.
    EXPECT_EQ(table_cell("\xc2\xb5g m-3", 8), "\xc2\xb5g m-3  ");
    EXPECT_EQ(table_cell("\xc3\xa9t\xc3\xa9s", 4), "\xc3\xa9t\xc3\xa9 ");
    EXPECT_EQ(first_characters("\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93", 2),
              "\xe2\x9c\x93\xe2\x9c\x93");
    EXPECT_EQ(padded("longer than", 4), "longer than");
}

TEST(IniPart, AfterTheFirstReturnLineOrTheWholeText) {
    EXPECT_EQ(ini_part("A=1\n  return 0 \n[S]\nx = 1\nreturn 0\n"), "[S]\nx = 1\nreturn 0\n");
    EXPECT_EQ(ini_part("[S]\nx = 1"), "[S]\nx = 1");
    EXPECT_EQ(ini_part("return 0\n"), "");
    // A trailing remark stops the line from counting as the return line, so the whole text comes
    // back.
    EXPECT_EQ(ini_part("return 0 # no\n[S]\n"), "return 0 # no\n[S]\n");
}

// A line is rewritten only when neither "=" nor ":" precedes its first comma: "NO2,sfc:NO2"
// changes, "o3c: sfc:O3," does not.
TEST(IniPart, CommaFormRegistryLinesBecomeEntries) {
    const std::string text =
        "return 0\n"
        "[VARIABLE_REGISTRY]\n"
        "O3,sfc_O3,206.210,Ozone\n"
        "  NO2,sfc:NO2,1,x\n"
        "o3x = sfc_O3,206.210,Ozone\n"
        "o3c: sfc:O3, 206.210, Ozone\n"
        "# a,comment\n"
        ",leading comma\n"
        "[VARIABLE_GROUPS]\n"
        "g = a,b\n";
    EXPECT_EQ(ini_part(text),
              "[VARIABLE_REGISTRY]\n"
              "O3 = sfc_O3,206.210,Ozone\n"
              "NO2 = sfc:NO2,1,x\n"
              "o3x = sfc_O3,206.210,Ozone\n"
              "o3c: sfc:O3, 206.210, Ozone\n"
              "# a,comment\n"
              ",leading comma\n"
              "[VARIABLE_GROUPS]\n"
              "g = a,b\n");
}
