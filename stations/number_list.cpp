/*
 * Reads a bracketed list of numbers from text with a scanner that moves one index over it.
 * parse_number_list() follows the grammar and skips white space between tokens, while the scanner
 * recognises single characters and number literals. The first mismatch ends the parse, and text
 * after the closing bracket counts as one.
 */
#include "number_list.hpp"

#include <cstdlib>
#include <string>

#include "plixa/pure/strings.hpp"

namespace plixa::stations {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    }
    bool done() const { return at_ >= text_.size(); }
    // The '\0' at the end matches nothing the parser looks for, so take() and number() need no
    // bounds check of their own.
    char peek() const { return done() ? '\0' : text_[at_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // One number; false when none starts here.
    bool number(double& value) {
        const std::size_t start = at_;
        if (peek() == '+' || peek() == '-') ++at_;
        std::size_t digits = 0;
        while (is_ascii_digit(peek())) ++at_, ++digits;
        if (take('.'))
            while (is_ascii_digit(peek())) ++at_, ++digits;
        if (digits == 0) {
            at_ = start;
            return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            const std::size_t mark = at_++;
            if (peek() == '+' || peek() == '-') ++at_;
            std::size_t exponent = 0;
            while (is_ascii_digit(peek())) ++at_, ++exponent;
            // Without exponent digits the 'e' is handed back: "[2e]" yields 2, then fails at the
            // 'e' for want of ',' or ']'.
            if (exponent == 0) at_ = mark;
        }
        // strtod needs a terminated string, which a string_view doesn't promise.
        const std::string literal(text_.substr(start, at_ - start));
        value = std::strtod(literal.c_str(), nullptr);
        return true;
    }
    std::size_t position() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

bool parse_number_list(std::string_view text, std::vector<double>& numbers, std::string& error) {
    numbers.clear();
    Scanner s(text);
    auto fail = [&](const std::string& why) {
        error = why + " at position " + std::to_string(s.position()) + " of '" + std::string(text) +
                "'";
        // A failed parse leaves no partial list: "[1, x" gives an empty vector.
        numbers.clear();
        return false;
    };
    s.skip_space();
    if (!s.take('[')) return fail("expected '['");
    s.skip_space();
    if (!s.take(']')) {
        while (true) {
            s.skip_space();
            double value;
            if (!s.number(value)) return fail("expected a number");
            numbers.push_back(value);
            s.skip_space();
            if (s.take(']')) break;
            if (!s.take(',')) return fail("expected ',' or ']'");
            s.skip_space();
            if (s.take(']')) break;  // a comma after the last number
        }
    }
    s.skip_space();
    if (!s.done()) return fail("unexpected text after ']'");
    return true;
}

}  // namespace plixa::stations
