/*
 * Checks that CSV text written to a file descriptor is the same for each thread count tried, that
 * a failed write returns its errno value, and that one date-time form is chosen for a whole
 * column. The reference text is built in memory by the append functions, then compared with what
 * the file holds.
 */
#include "csv_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace plixa::io {
namespace {

CsvTable numbers_table(const std::vector<double>& values) {
    CsvTable table;
    table.header = {"value"};
    CsvColumn column;
    // The column takes a bare pointer, so the vector must outlive the table and must not be
    // resized.
    column.values = values.data();
    table.columns.push_back(column);
    table.rows = values.size();
    return table;
}

std::string read_back(std::FILE* file) {
    // Writing went through the descriptor and left its offset at the end of the file.
    std::rewind(file);
    std::string text;
    char buffer[1 << 16];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

TEST(CsvText, BlocksFormattedSideBySideAreWrittenInOrder) {
    // 100'003 rows divide evenly by neither 3 nor 8, so the blocks cannot all be equal.
    std::vector<double> values(100'003);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
    const CsvTable table = numbers_table(values);
    std::string expected;
    append_csv_header(table, expected);
    append_csv_rows(table, 0, table.rows, expected);
    for (unsigned threads : {1u, 3u, 8u}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(write_csv(table, fileno(file), threads), 0);
        EXPECT_EQ(read_back(file), expected) << threads << " threads";
        std::fclose(file);
    }
}

TEST(CsvText, AFailedWriteGivesItsError) {
    std::vector<double> values(70'000, 1.5);
    const CsvTable table = numbers_table(values);
    // On Linux this device opens normally and fails writes with ENOSPC.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(write_csv(table, fd, 4), ENOSPC);
    ::close(fd);
}

TEST(CsvText, DateTimeFormsFollowTheFinestValue) {
    const std::int64_t day = 86'400'000'000'000;
    const std::int64_t missing = INT64_MIN;
    std::vector<std::int64_t> midnights = {0, day, missing, -day};
    EXPECT_EQ(date_time_form(midnights.data(), midnights.size(), missing), DateTimeForm::date);
    // The last argument raises the coarsest form from date to seconds, even when each value is a
    // midnight.
    EXPECT_EQ(date_time_form(midnights.data(), midnights.size(), missing, true),
              DateTimeForm::seconds);
    // One value is 1 ms past a midnight, the last 1 microsecond before 1970; counting two or three
    // of them changes the form.
    std::vector<std::int64_t> finer = {0, day + 1'000'000, -1'000};
    EXPECT_EQ(date_time_form(finer.data(), 2, missing), DateTimeForm::milliseconds);
    EXPECT_EQ(date_time_form(finer.data(), 3, missing), DateTimeForm::microseconds);
    std::vector<std::int64_t> none = {missing, missing};
    EXPECT_EQ(date_time_form(none.data(), none.size(), missing), DateTimeForm::date);
}

}  // namespace
}  // namespace plixa::io
