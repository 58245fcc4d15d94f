// Reading table files the way Python reads them: a text file in text mode
// (universal newlines) handed to csv.reader / csv.DictReader with the
// default dialect and a chosen delimiter. Pure C++ over UTF-8 text.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plixa::param_tables {

// The lines of a text as text mode yields them: a line ends at "\n", "\r\n"
// or "\r", and each of those reads as one "\n".
class TextLines {
public:
    struct Line {
        std::string_view text;  // without its line end
        bool has_newline;
        size_t number;  // 1-based physical line number
    };
    explicit TextLines(std::string_view text) : text_(text) {}
    bool next(Line& line);

private:
    std::string_view text_;
    size_t at_ = 0;
    size_t number_ = 0;
};

// The record state machine of Python's csv.reader (quote '"', doubled quotes,
// non-strict, no escape character, no initial-space skipping), fed one line
// at a time. A record that lies on one line without quotes is split in
// place: its fields are views into that line. Other fields live in the
// record's own buffer until clear().
class CsvRecord {
public:
    explicit CsvRecord(char delimiter) : delimiter_(delimiter) {}

    // Feeds one line; true when it completes a record (an empty line gives a
    // record of no fields). A quoted field may continue on the next line.
    bool feed(std::string_view text, bool has_newline);
    // End of input: true when an unfinished record (an open quoted field) is
    // completed by it.
    bool finish();
    // Forgets the fields of the completed record.
    void clear();

    size_t size() const { return fields_.size(); }
    std::string_view operator[](size_t i) const { return fields_[i]; }

private:
    enum State {
        kStartRecord,
        kStartField,
        kInField,
        kInQuotedField,
        kQuoteInQuotedField,
        kEatNewline
    };
    void process(char c);
    void end_of_line();
    void save_field() { ends_.push_back(buffer_.size()); }
    bool field_open() const { return buffer_.size() != (ends_.empty() ? 0 : ends_.back()); }
    void publish();

    char delimiter_;
    State state_ = kStartRecord;
    std::string buffer_;
    std::vector<size_t> ends_;
    std::vector<std::string_view> fields_;
};

// The columns of a header record, as csv.DictReader pairs them with row
// values: a name that occurs twice takes its later column, and a row shorter
// than the header has no value (not an empty text) for the names whose column
// it lacks.
class HeaderColumns {
public:
    HeaderColumns() = default;
    explicit HeaderColumns(const CsvRecord& header);

    size_t size() const { return names_.size(); }
    // Column index of `name`, if the header has it.
    std::optional<size_t> index(std::string_view name) const;
    const std::vector<std::string>& names() const { return names_; }
    // Each distinct name once, in order of first appearance, with its column.
    const std::vector<std::pair<std::string, size_t>>& distinct() const { return distinct_; }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t> last_;
    std::vector<std::pair<std::string, size_t>> distinct_;
};

// A row's value of a column: nothing when the header lacks the column
// (`absent`) or the row is too short (`missing`).
struct RowValue {
    enum Kind { kPresent, kAbsent, kMissing } kind;
    std::string_view text;
};
RowValue row_value(const CsvRecord& row, const std::optional<size_t>& column);

}  // namespace plixa::param_tables
