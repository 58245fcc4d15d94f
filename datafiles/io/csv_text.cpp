/*
 * Formats a table as CSV and writes it to an open file descriptor. The header goes out first; the
 * rows are then cut into blocks that worker threads format into strings while the calling thread
 * writes the preceding wave in row order. Workers share the table and write only to their own
 * block's string and flag and, where a column has a read_back array, to their own rows of it. A
 * date-time column needs its form set beforehand, which date_time_form derives from the whole
 * column. A failed write or a block that ran out of memory comes back as an errno value.
 */
#include "csv_text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>
#include <thread>

#include "csv_read_back.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::io {

namespace {

constexpr std::size_t kRowsPerBlock = 1 << 15;

// Pads with zeros to at least width characters and never cuts: 7 with width 2 gives 07, and width
// 0 adds nothing. Padded values must not be negative, as the zeros would precede the minus sign.
void append_digits(std::string& out, std::int64_t value, int width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    for (std::ptrdiff_t pad = width - (end - digits); pad > 0; --pad) out.push_back('0');
    out.append(digits, end);
}

void append_real(std::string& out, double value, double* read_back) {
    if (std::isnan(value) || std::isinf(value)) {
        // The slot is filled even for a NaN, which writes no text, because the array has no other
        // source of values.
        if (read_back) *read_back = value;
        if (std::isinf(value)) out.append(value < 0 ? "-inf" : "inf");
        return;  // NaN: an empty field
    }
    char text[32];
    auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 12);
    out.append(text, end);
    if (read_back)
        *read_back = csv_read_back(std::string_view(text, static_cast<std::size_t>(end - text)));
}

template <class T>
void append_integer(std::string& out, T value) {
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

void append_date_time(std::string& out, std::int64_t stamp, DateTimeForm form) {
    if (stamp == kNaT) return;
    // Flooring keeps the parts non-negative before 1970: a stamp of -1 gives second -1 and
    // fraction 999999999, hence 1969-12-31 23:59:59.999999999.
    const std::int64_t seconds = floor_div(stamp, kNanosPerSecond);
    const std::int64_t fraction = floor_mod(stamp, kNanosPerSecond);
    const std::int64_t day = floor_div(seconds, kSecondsPerDay);
    const std::int64_t second_of_day = floor_mod(seconds, kSecondsPerDay);
    const CivilDate date = civil_from_days(day);
    append_digits(out, date.year, 0);
    out.push_back('-');
    append_digits(out, date.month, 2);
    out.push_back('-');
    append_digits(out, date.day, 2);
    if (form == DateTimeForm::date) return;
    out.push_back(' ');
    append_digits(out, second_of_day / 3600, 2);
    out.push_back(':');
    append_digits(out, second_of_day / 60 % 60, 2);
    out.push_back(':');
    append_digits(out, second_of_day % 60, 2);
    switch (form) {
        case DateTimeForm::milliseconds:
            out.push_back('.');
            append_digits(out, fraction / 1'000'000, 3);
            break;
        case DateTimeForm::microseconds:
            out.push_back('.');
            append_digits(out, fraction / 1'000, 6);
            break;
        case DateTimeForm::nanoseconds:
            out.push_back('.');
            append_digits(out, fraction, 9);
            break;
        default: break;
    }
}

void append_cell(std::string& out, const CsvColumn& column, std::size_t row, bool quote_cr) {
    switch (column.kind) {
        case CsvColumn::Kind::real64:
            append_real(out, static_cast<const double*>(column.values)[row],
                        column.read_back ? column.read_back + row : nullptr);
            break;
        case CsvColumn::Kind::real32:
            // The float is widened first, so its binary error shows in the digits: 0.1f is written
            // as 1.000000014901e-01.
            append_real(out, static_cast<const float*>(column.values)[row],
                        column.read_back ? column.read_back + row : nullptr);
            break;
        case CsvColumn::Kind::integer:
            append_integer(out, static_cast<const std::int64_t*>(column.values)[row]);
            break;
        case CsvColumn::Kind::unsigned_integer:
            append_integer(out, static_cast<const std::uint64_t*>(column.values)[row]);
            break;
        case CsvColumn::Kind::boolean:
            out.append(static_cast<const bool*>(column.values)[row] ? "True" : "False");
            break;
        case CsvColumn::Kind::date_time:
            append_date_time(out, static_cast<const std::int64_t*>(column.values)[row],
                             column.form);
            break;
        case CsvColumn::Kind::text: append_csv_field(out, column.texts[row], quote_cr); break;
    }
}

// Python's csv writer quotes a record whose only field is empty, so that the
// line is not blank.
void end_record(std::string& out, std::size_t record_start, std::size_t fields) {
    // The buffer may already hold earlier records, so emptiness is judged from this record's
    // start. Two empty fields need no quotes, as their comma keeps the line from being blank.
    if (fields == 1 && out.size() == record_start) out.append("\"\"");
    out.push_back('\n');
}

// Returns 0 or an errno value. A single write may take only part of the text, so the loop carries
// on from where it stopped, and a call interrupted by a signal is repeated.
int write_all(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

// Picks one form for the whole column, the finest that any stamp needs: a fraction of 1500000 ns
// sets micros and millis, and micros wins, giving .001500. With no stamps, or only missing ones,
// dates_only stays true.
DateTimeForm date_time_form(const std::int64_t* stamps, std::size_t n, std::int64_t missing,
                            bool keep_time_of_day) {
    bool nanos = false, micros = false, millis = false, dates_only = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t stamp = stamps[i];
        if (stamp == missing) continue;
        const std::int64_t fraction = floor_mod(stamp, kNanosPerSecond);
        nanos = nanos || fraction % 1'000 != 0;
        micros = micros || fraction / 1'000 % 1'000 != 0;
        millis = millis || fraction / 1'000'000 != 0;
        dates_only = dates_only && floor_mod(stamp, kNanosPerDay) == 0;
    }
    if (dates_only) return keep_time_of_day ? DateTimeForm::seconds : DateTimeForm::date;
    if (nanos) return DateTimeForm::nanoseconds;
    if (micros) return DateTimeForm::microseconds;
    if (millis) return DateTimeForm::milliseconds;
    return DateTimeForm::seconds;
}

void append_csv_header(const CsvTable& table, std::string& out) {
    const std::size_t start = out.size();
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        if (c) out.push_back(',');
        append_csv_field(out, table.header[c], table.quote_carriage_return);
    }
    end_record(out, start, table.header.size());
}

void append_csv_rows(const CsvTable& table, std::size_t begin, std::size_t end, std::string& out) {
    const std::size_t fields = table.columns.size();
    for (std::size_t row = begin; row < end; ++row) {
        const std::size_t start = out.size();
        for (std::size_t c = 0; c < fields; ++c) {
            if (c) out.push_back(',');
            append_cell(out, table.columns[c], row, table.quote_carriage_return);
        }
        end_record(out, start, fields);
    }
}

int write_csv(const CsvTable& table, int fd, unsigned threads) {
    std::string header;
    append_csv_header(table, header);
    if (int error = write_all(fd, header)) return error;
    // Rounds up, so 70000 rows make 3 blocks, the last one short.
    const std::size_t blocks = (table.rows + kRowsPerBlock - 1) / kRowsPerBlock;
    // At least one thread remains even for an empty table, because the loop below advances by this
    // number.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(blocks)));
    // Waves of `threads` blocks, formatted side by side while the wave
    // before is written.
    struct Wave {
        std::vector<std::string> texts;
        // Chars rather than bools: vector<bool> packs its flags into shared words, and workers
        // setting neighbouring flags would race.
        std::vector<char> failed;
        std::size_t count = 0;
    };
    Wave waves[2];
    for (Wave& wave : waves) {
        wave.texts.resize(threads);
        wave.failed.resize(threads);
    }
    auto format_block = [&](Wave& wave, std::size_t first, std::size_t k) {
        const std::size_t begin = (first + k) * kRowsPerBlock;
        wave.texts[k].clear();
        wave.failed[k] = false;
        // An exception leaving a thread's function would end the process, so it becomes a flag
        // that write_wave reports as ENOMEM.
        try {
            append_csv_rows(table, begin, std::min(table.rows, begin + kRowsPerBlock),
                            wave.texts[k]);
        } catch (const std::bad_alloc&) {
            wave.failed[k] = true;
        }
    };
    auto start_wave = [&](Wave& wave, std::size_t first) {
        wave.count = first < blocks ? std::min<std::size_t>(threads, blocks - first) : 0;
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < wave.count; ++k)
            workers.emplace_back(format_block, std::ref(wave), first, k);
        return workers;
    };
    auto write_wave = [&](const Wave& wave) {
        for (std::size_t k = 0; k < wave.count; ++k) {
            if (wave.failed[k]) return ENOMEM;
            if (int error = write_all(fd, wave.texts[k])) return error;
        }
        return 0;
    };
    // The first wave has nothing to overlap with and must be complete before the loop writes it.
    for (std::thread& worker : start_wave(waves[0], 0)) worker.join();
    int error = 0;
    // The two waves swap roles on each pass. With 4 threads and 10 blocks, the passes write blocks
    // 0-3, 4-7 and 8-9 while 4-7, 8-9 and then nothing are formatted.
    for (std::size_t first = 0, w = 0; first < blocks; first += threads, w ^= 1) {
        std::vector<std::thread> workers = start_wave(waves[w ^ 1], first + threads);
        if (error == 0) error = write_wave(waves[w]);
        // Joined even after an error: destroying a running thread object would end the process,
        // and the next pass needs these texts finished. After an error the remaining waves are
        // still formatted but no longer written.
        for (std::thread& worker : workers) worker.join();
    }
    return error;
}

}  // namespace plixa::io
