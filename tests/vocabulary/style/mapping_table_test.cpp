// The built-in mapping table against the row counts of its networks: a row
// lost or doubled while editing the table shows up here.
#include <gtest/gtest.h>

#include <string>

#include "mapping_table.hpp"

namespace plixa::style {
namespace {

// One hand-kept expectation per data type; a row or coordinate deliberately added to the table
// needs its count raised below.
struct Expected {
    const char* data_type;
    size_t rows;
    size_t coords;
};

class MappingTableRows : public ::testing::TestWithParam<Expected> {};

TEST_P(MappingTableRows, CountsAndUniqueKeys) {
    const Expected& expected = GetParam();
    const MappingEntry* entry = find_mapping_entry(expected.data_type);
    // An ASSERT, because the lines after it dereference the entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->variables->rows().size(), expected.rows);
    EXPECT_EQ(entry->coords.size(), expected.coords);
    // A lookup by key can return only one row. If two rows shared a key, the address of at least
    // one of them would differ from the result, so comparing addresses finds duplicates that the
    // row count alone would miss.
    for (const VariableRow& row : entry->variables->rows())
        EXPECT_EQ(entry->variables->find(row.key), &row) << "doubled key " << row.key;
}

INSTANTIATE_TEST_SUITE_P(
    AllDataTypes, MappingTableRows,
    ::testing::Values(Expected{"ebas", 141, 4}, Expected{"ebas_hourly", 141, 4},
                      Expected{"ebas_daily", 141, 4}, Expected{"airbase", 6, 4},
                      Expected{"airbase_ineris", 6, 4}, Expected{"china_gsv", 6, 4},
                      Expected{"china_aq", 6, 4}, Expected{"airnow", 19, 4},
                      Expected{"castnet", 14, 6}, Expected{"AMoN", 1, 6}, Expected{"NNDMN", 15, 5},
                      Expected{"mod", 28, 0}, Expected{"mod_tavg", 28, 0},
                      Expected{"mod_ver0d", 10, 6}));

// The table holds "ebas" and "AMoN", so these lookups fail on case alone; an unknown or empty key
// gives a null pointer.
TEST(MappingTable, KeysAreExact) {
    EXPECT_EQ(find_mapping_entry("EBAS"), nullptr);
    EXPECT_EQ(find_mapping_entry("amon"), nullptr);
    EXPECT_EQ(find_mapping_entry(""), nullptr);
}

// The deposition networks must have all three time keys set; for the other sampled types the
// absence of time_format is what is checked.
TEST(MappingTable, OnlyTheDepositionNetworksCarryTimeKeys) {
    for (const char* data_type : {"castnet", "AMoN", "NNDMN"}) {
        const MappingEntry* entry = find_mapping_entry(data_type);
        EXPECT_TRUE(entry->time_format && entry->time_units && entry->calendar) << data_type;
    }
    for (const char* data_type : {"ebas", "airnow", "mod", "mod_ver0d"})
        EXPECT_FALSE(find_mapping_entry(data_type)->time_format) << data_type;
}

}  // namespace
}  // namespace plixa::style
