// Text rules of the station tables and the station list file: numbers read
// from text cells, fixed-point fields, CSV quoting and padding to a width
// counted in characters. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace plixa::extract_sites {

// A decimal number as Python's float() reads it (blanks around it, a sign,
// digits with a point and an exponent, "inf", "nan"); false for anything else.
bool parse_number(std::string_view text, double& value);

// `value` in fixed-point notation with `digits` decimals, correctly rounded
// (Python's format(value, ".6f")).
void append_fixed(std::string& out, double value, int digits);

// `text` followed by blanks up to `width` characters (UTF-8 code points, as
// Python's format width counts them); longer text is kept whole.
std::string pad_right(std::string_view text, std::size_t width);

// The number of characters (code points) of UTF-8 text.
std::size_t character_count(std::string_view text);

}  // namespace plixa::extract_sites
