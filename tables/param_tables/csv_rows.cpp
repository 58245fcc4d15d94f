/*
 * Cuts table text into lines, joins lines into delimited records and looks up a record's values by
 * header name. Lines from TextLines go to CsvRecord::feed until it returns true; the fields can
 * then be read, and clear() must follow before the next record, or fields left in the buffer would
 * be published again. HeaderColumns copies the names it needs, but lines and unquoted fields are
 * views, so the text must outlive them.
 */
#include "csv_rows.hpp"

namespace plixa::param_tables {

bool TextLines::next(Line& line) {
    if (at_ >= text_.size()) return false;
    // The nearer of the next "\n" and the next "\r" (two memchr scans: far
    // faster than find_first_of, which tests each character against the set).
    size_t end = text_.find('\n', at_);
    // The search stops at the "\n" already found; otherwise a file without any "\r" would be
    // scanned to its end for every line.
    size_t carriage =
        text_.substr(0, end == std::string_view::npos ? text_.size() : end).find('\r', at_);
    if (carriage != std::string_view::npos) end = carriage;
    ++number_;
    line.number = number_;
    if (end == std::string_view::npos) {
        line.text = text_.substr(at_);
        line.has_newline = false;
        at_ = text_.size();
        return true;
    }
    line.text = text_.substr(at_, end - at_);
    line.has_newline = true;
    at_ = end + 1;
    // In "\r\n" the line ends at the "\r", so the "\n" is stepped over here, or it would count as
    // an empty line of its own.
    if (text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
    return true;
}

// Characters of all fields go into one buffer, and save_field only notes where each field ends.
// With the delimiter ";" the line "a";bc, its first field quoted, leaves abc in the buffer and the
// ends 1 and 3.
void CsvRecord::process(char c) {
    switch (state_) {
        case kStartRecord:
            if (c == '\n' || c == '\r') {
                state_ = kEatNewline;
                return;
            }
            state_ = kStartField;
            [[fallthrough]];
        case kStartField:
            // A line end right after a delimiter still saves a field, so a trailing delimiter
            // gives a last, empty one.
            if (c == '\n' || c == '\r') {
                save_field();
                state_ = kEatNewline;
            } else if (c == '"') {
                state_ = kInQuotedField;
            } else if (c == delimiter_) {
                save_field();
            } else {
                buffer_.push_back(c);
                state_ = kInField;
            }
            return;
        case kInField:
            if (c == '\n' || c == '\r') {
                save_field();
                state_ = kEatNewline;
            } else if (c == delimiter_) {
                save_field();
                state_ = kStartField;
            } else {
                buffer_.push_back(c);
            }
            return;
        case kInQuotedField:
            // This quote may close the field or be the first of a doubled pair; the next character
            // decides, so it is not stored yet.
            if (c == '"')
                state_ = kQuoteInQuotedField;
            else
                buffer_.push_back(c);
            return;
        case kQuoteInQuotedField:
            if (c == '"') {
                buffer_.push_back(c);
                state_ = kInQuotedField;
            } else if (c == delimiter_) {
                save_field();
                state_ = kStartField;
            } else if (c == '\n' || c == '\r') {
                save_field();
                state_ = kEatNewline;
            } else {
                // Not strict: text after a closing quote joins the field.
                buffer_.push_back(c);
                state_ = kInField;
            }
            return;
        case kEatNewline:
            // Text mode hands over "\n" only at the end of a line, so nothing
            // else can follow it before the line ends.
            return;
    }
}

// Closes the last field of a line that came without a newline; with one, process() has already
// saved it and the state is kEatNewline.
void CsvRecord::end_of_line() {
    switch (state_) {
        case kStartRecord:
        case kEatNewline: state_ = kStartRecord; return;
        case kStartField:
        case kInField:
        case kQuoteInQuotedField:
            save_field();
            state_ = kStartRecord;
            return;
        // The record stays open, and the next line's text is added to the same field, after the
        // newline already in the buffer.
        case kInQuotedField: return;
    }
}

// Views are made only once the record is complete, because the buffer may move while it grows.
void CsvRecord::publish() {
    fields_.clear();
    size_t begin = 0;
    for (size_t end : ends_) {
        fields_.push_back(std::string_view(buffer_).substr(begin, end - begin));
        begin = end;
    }
}

bool CsvRecord::feed(std::string_view text, bool has_newline) {
    // The shortcut applies only between records: a line inside an open quoted field may hold
    // delimiters that belong to the field. With ";" the line a;;b gives "a", "" and "b".
    if (state_ == kStartRecord && text.find('"') == std::string_view::npos) {
        // Without quotes the state machine only splits at the delimiter.
        fields_.clear();
        if (text.empty()) return true;
        size_t begin = 0;
        while (true) {
            size_t end = text.find(delimiter_, begin);
            if (end == std::string_view::npos) {
                fields_.push_back(text.substr(begin));
                return true;
            }
            fields_.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    for (char c : text) process(c);
    if (has_newline) process('\n');
    end_of_line();
    if (state_ != kStartRecord) return false;
    publish();
    return true;
}

// After feed(), only an open quoted field can be pending. Input that ends in "ab with no closing
// quote gives the field ab, and a lone opening quote gives one empty field.
bool CsvRecord::finish() {
    if (state_ == kStartRecord) return false;
    if (!field_open() && state_ != kInQuotedField) {
        state_ = kStartRecord;
        return false;
    }
    save_field();
    state_ = kStartRecord;
    publish();
    return true;
}

// The state is left alone, so calling this between the lines of an open record would lose the
// start of its field.
void CsvRecord::clear() {
    buffer_.clear();
    ends_.clear();
    fields_.clear();
}

// The header a;b;a keeps three names, while the distinct list becomes a with column 2, then b with
// column 1.
HeaderColumns::HeaderColumns(const CsvRecord& header) {
    names_.reserve(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        std::string name(header[i]);
        auto found = last_.find(name);
        if (found == last_.end()) {
            last_.emplace(name, i);
            distinct_.emplace_back(name, i);
        } else {
            found->second = i;
            for (auto& entry : distinct_)
                if (entry.first == name) entry.second = i;
        }
        names_.push_back(std::move(name));
    }
}

std::optional<size_t> HeaderColumns::index(std::string_view name) const {
    auto found = last_.find(std::string(name));
    if (found == last_.end()) return std::nullopt;
    return found->second;
}

// With three fields in the row, column 2 is present and column 3 is missing, which callers can
// tell from a present but empty text.
RowValue row_value(const CsvRecord& row, const std::optional<size_t>& column) {
    if (!column) return {RowValue::kAbsent, {}};
    if (*column >= row.size()) return {RowValue::kMissing, {}};
    return {RowValue::kPresent, row[*column]};
}

}  // namespace plixa::param_tables
