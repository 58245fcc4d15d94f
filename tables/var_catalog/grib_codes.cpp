/*
 * Turns GRIB code texts into strings that can be compared for equality, working on the decimal
 * digits as text so that a long code cannot overflow an integer. canonical_grib_code picks the
 * form from the shape of the text and leaves stripping of zeros and the addition to the helpers.
 * The functions share no state.
 */
#include "grib_codes.hpp"

#include <algorithm>

#include "plixa/pure/strings.hpp"

namespace plixa::var_catalog {
namespace {

bool all_digits(std::string_view text) {
    // The empty text is refused, so "210." and ".128" end up as plain text.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string without_leading_zeros(std::string_view digits) {
    size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

// Decimal text of a * 1000 + b for digit texts of any length.
std::string times_thousand_plus(std::string_view a, std::string_view b) {
    std::string result = without_leading_zeros(a) + "000";
    std::string addend = without_leading_zeros(b);
    int carry = 0;
    size_t i = result.size(), j = addend.size();
    while (j > 0 || carry) {
        int digit = carry + (j > 0 ? addend[--j] - '0' : 0);
        // The sum may need more places than a * 1000 has: 1000 + 12345 gains a leading zero here
        // before its fifth digit is added.
        if (i == 0) {
            result.insert(result.begin(), '0');
            ++i;
        }
        --i;
        digit += result[i] - '0';
        result[i] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    return without_leading_zeros(result);
}

}  // namespace

std::string canonical_grib_code(std::string_view code) {
    if (all_digits(code)) return "#" + without_leading_zeros(code);
    size_t point = code.find('.');
    if (point != std::string_view::npos && code.find('.', point + 1) == std::string_view::npos) {
        std::string_view parameter = code.substr(0, point);
        std::string_view table = code.substr(point + 1);
        if (all_digits(parameter) && all_digits(table)) {
            if (without_leading_zeros(table) == "128")
                return "#" + without_leading_zeros(parameter);
            return "#" + times_thousand_plus(table, parameter);
        }
    }
    return "$" + std::string(code);
}

std::string normalized_ascii_name(std::string_view name) {
    std::string result = ascii_lower(strip_ascii_space(name));
    // "PM2P5" and "pm2.5" both become ".m2.5".
    for (char& c : result)
        if (c == 'p') c = '.';
    return result;
}

}  // namespace plixa::var_catalog
