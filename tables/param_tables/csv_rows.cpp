#include "csv_rows.hpp"

namespace plixa::tables {

bool TextLines::next(Line& line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", at_);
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
    if (text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
    return true;
}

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

void CsvRecord::end_of_line() {
    switch (state_) {
        case kStartRecord:
        case kEatNewline:
            state_ = kStartRecord;
            return;
        case kStartField:
        case kInField:
        case kQuoteInQuotedField:
            save_field();
            state_ = kStartRecord;
            return;
        case kInQuotedField:
            return;
    }
}

bool CsvRecord::feed(std::string_view text, bool has_newline) {
    for (char c : text) process(c);
    if (has_newline) process('\n');
    end_of_line();
    return state_ == kStartRecord;
}

bool CsvRecord::finish() {
    if (state_ == kStartRecord) return false;
    if (!field_open() && state_ != kInQuotedField) {
        state_ = kStartRecord;
        return false;
    }
    save_field();
    state_ = kStartRecord;
    return true;
}

void CsvRecord::clear() {
    buffer_.clear();
    ends_.clear();
}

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

RowValue row_value(const CsvRecord& row, const HeaderColumns& header, std::string_view name) {
    std::optional<size_t> column = header.index(name);
    if (!column) return {RowValue::kAbsent, {}};
    if (*column >= row.size()) return {RowValue::kMissing, {}};
    return {RowValue::kPresent, row[*column]};
}

}  // namespace plixa::tables
