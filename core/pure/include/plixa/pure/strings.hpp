// Byte-wise text rules with the meaning of Python's str operations of the
// same names, on UTF-8 bytes. Pure C++ (no Python): kernels run them with the
// GIL released.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plixa {

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

inline bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// text.replace(from, to): one left-to-right pass, replaced text is not
// searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

inline void replace_all_in_place(std::string& text, std::string_view from, std::string_view to) {
    text = replace_all(text, from, to);
}

// Whether Python's str.isspace() holds for the character `c` (the white
// space str.strip() and str.split() remove), ASCII and Unicode alike.
bool is_python_space(char32_t c);

// The same test for one byte of ASCII text (no byte >= 0x80 is space).
inline bool is_ascii_python_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

// The code point of the UTF-8 sequence at `at` and its length in bytes. A
// byte that starts no valid sequence (or one cut short by the end of the
// text) counts as one character, U+FFFD, which is not space.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length);

// str.strip(): the text without the characters Python counts as white space
// at both ends (a view into `text`).
std::string_view strip_python_space(std::string_view text);

// str.strip() of ASCII text (no byte >= 0x80 is removed).
std::string_view strip_ascii_space(std::string_view text);

bool is_ascii(std::string_view text);
bool has_ascii_upper(std::string_view text);

// Lower and upper case of ASCII letters; every other byte is left as it is,
// so on ASCII text these are str.lower() and str.upper().
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The ASCII digits 0..9 (str.isdigit() also takes other scripts' digits),
// and the value of a run of them (the caller checks that they are digits
// and few enough for an int).
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline int ascii_digits_value(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Whether `a` and `b` are equal when ASCII letters are compared without
// regard to case.
bool ascii_iequals(std::string_view a, std::string_view b);

// Offset of the first byte that makes `text` invalid UTF-8 for Python's
// strict decoder (overlong forms, surrogates and code points above U+10FFFF
// included), or nothing when all of it is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// `text` without a leading UTF-8 byte-order mark.
std::string_view without_bom(std::string_view text);

// One CSV field with minimal quoting, as Python's csv module writes it with
// the delimiter "," and QUOTE_MINIMAL: a field holding a comma, a double
// quote, a line feed or a carriage return is enclosed in double quotes with
// its quotes doubled; every other field is written as it is. Without
// `quote_carriage_return` a carriage return alone does not quote (the csv
// module before Python 3.12 with "\n" line ends).
void append_csv_field(std::string& out, std::string_view field, bool quote_carriage_return = true);

// The first offset at or after `from` where `needle` occurs in `haystack`,
// or npos (on UTF-8 this is the substring test on characters). Tuned for
// short needles and haystacks: 16 positions are tested at once against the
// needle's first and last byte, and only the survivors compared in full.
std::size_t find_bytes(std::string_view haystack, std::string_view needle, std::size_t from = 0);
inline bool contains_bytes(std::string_view haystack, std::string_view needle) {
    return find_bytes(haystack, needle) != std::string_view::npos;
}

}  // namespace plixa
