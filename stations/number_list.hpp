// The number lists of TXT station lists, read as data: "[", numbers
// separated by ",", an optional "," after the last, "]", white space around
// every element; a number is an optional sign, digits with an optional
// decimal point and fraction (or a fraction alone) and an optional exponent.
// Nothing in the text is evaluated. Pure C++ (no Python).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plixa::stations {

// Parses `text`; on failure returns false with the reason in `error`.
bool parse_number_list(std::string_view text, std::vector<double>& numbers, std::string& error);

}  // namespace plixa::stations
