// Station tables as CSV text, formatted in C++ the way pandas' to_csv(index=
// False, float_format="%.12e") formats them, so that the files are the same
// byte for byte: "%.12e" reals (inf and -inf as such, NaN an empty field),
// integers in decimal, True/False, date-times in pandas' default forms (NaT
// an empty field), text quoted only where the CSV rules need it (Python's
// csv module, QUOTE_MINIMAL: a field holding the delimiter, the quote or a
// character of the line terminator "\n" is quoted, quotes doubled), lines
// ended by "\n". No Python: the formatting runs with the GIL released.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plixa::io {

// How pandas writes the date-times of a datetime64[ns] column: the dates
// alone when every one falls on midnight; else the time of day, with the
// decimals of the second that the finest value of the column needs (none,
// 3, 6 or 9) on every value.
enum class DateTimeForm { date, seconds, milliseconds, microseconds, nanoseconds };

// The form of a column of nanosecond stamps (`missing` skipped). With
// `keep_time_of_day`, a column of midnights takes the seconds form: the
// station files always carry the time of day in their `time` column.
DateTimeForm date_time_form(const std::int64_t* stamps, std::size_t n, std::int64_t missing,
                            bool keep_time_of_day = false);

struct CsvColumn {
    enum class Kind { real64, real32, integer, unsigned_integer, boolean, date_time, text };
    Kind kind = Kind::real64;
    const void* values = nullptr;               // n contiguous cells of the kind's C++ type
    DateTimeForm form = DateTimeForm::seconds;  // date_time
    // Reals: where to put, row by row, what read_csv makes of the text
    // written (csv_read_back), or null.
    double* read_back = nullptr;
    std::vector<std::string_view> texts;  // text: UTF-8; missing cells are empty
};

struct CsvTable {
    std::vector<std::string> header;  // UTF-8 column names
    std::vector<CsvColumn> columns;
    std::size_t rows = 0;
    // Python's csv module quotes a field holding "\r" from version 3.12 on;
    // the caller says what the running one does.
    bool quote_carriage_return = false;
};

// The header line, then rows [begin, end), appended to `out`.
void append_csv_header(const CsvTable& table, std::string& out);
void append_csv_rows(const CsvTable& table, std::size_t begin, std::size_t end, std::string& out);

// The whole file written to the open descriptor `fd`, blocks of rows
// formatted on up to `threads` threads and written in order. Returns 0, or
// the errno of the write that failed.
int write_csv(const CsvTable& table, int fd, unsigned threads);

}  // namespace plixa::io
