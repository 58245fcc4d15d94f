/*
 * Splits option words and tests words byte by byte, without regular expressions, locale or any
 * shared state. The two date tests share one layout check, and only the stricter one goes on to
 * the calendar. The two name tests differ in strictness: the directory entry test accepts a
 * leading "-", a backslash and control characters other than NUL, which the plain name test
 * refuses.
 */
#include "command_words.hpp"

#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::launcher {
namespace {

// Whether `text` is digits and dashes laid out as "YYYY-MM-DD".
bool has_date_layout(std::string_view text) {
    if (text.size() != 10) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Index 4 and 7 hold the dashes of "2024-02-29"; the other eight places must be digits.
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !is_ascii_digit(text[i])) return false;
    }
    return true;
}

}  // namespace

OptionWord split_option(std::string_view argument) {
    if (argument.substr(0, 2) == "--") {
        argument.remove_prefix(2);
    } else if (!argument.empty() && argument.front() == '-') {
        argument.remove_prefix(1);
    }
    // Only the first "=" cuts, so "--a=b=c" gives the name "a" and the value "b=c".
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return {std::string(argument), std::nullopt};
    return {std::string(argument.substr(0, equals)), std::string(argument.substr(equals + 1))};
}

bool is_date_word(std::string_view word) {
    // Eleven bytes can pass only when the last is a line feed; a second one would leave the wrong
    // length.
    if (word.size() == 11 && word.back() == '\n') word.remove_suffix(1);
    return has_date_layout(word);
}

bool is_calendar_date(std::string_view text) {
    // The layout check must come first: it guarantees the length and the digits that the fixed
    // substr positions below rely on.
    if (!has_date_layout(text)) return false;
    const int year = ascii_digits_value(text.substr(0, 4));
    const int month = ascii_digits_value(text.substr(5, 2));
    const int day = ascii_digits_value(text.substr(8, 2));
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            // C2 is never a continuation byte in valid UTF-8, so it always starts a two-byte
            // character here.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '-') return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    return !has_control_character(name);
}

bool is_directory_entry_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace plixa::launcher
