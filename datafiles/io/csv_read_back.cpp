/*
 * Works out what pandas' read_csv would return for a written cell without running its parser. A
 * double passes through its 13-digit text to an integer and a power of ten, which are then
 * combined with the converter's own roundings, so the three csv_read_back overloads form one
 * chain. The two text tests stand apart from it and judge text cells by their characters alone.
 * The only shared state is the table of powers.
 */
#include "csv_read_back.hpp"
#include "plixa/pure/strings.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace plixa::io {

namespace {

// The powers of ten as pandas' converter holds them: the double nearest to
// each.
const std::array<double, 309>& powers_of_ten() {
    // Formatting threads can arrive here together; C++ lets one of them build a local static while
    // the others wait.
    static const std::array<double, 309> table = [] {
        std::array<double, 309> powers{};
        for (int k = 0; k <= 308; ++k) {
            char text[8] = "1e";
            auto [end, ec] = std::to_chars(text + 2, text + sizeof text, k);
            *end = '\0';
            // Parsing each power rounds it once, where multiplying up by ten would gather errors
            // beyond 1e22.
            powers[static_cast<std::size_t>(k)] = std::strtod(text, nullptr);
        }
        return powers;
    }();
    return table;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

double csv_read_back(long long digits, int exponent, bool negative) {
    const std::array<double, 309>& e = powers_of_ten();
    double number = static_cast<double>(digits);
    // Negating the double, not the integer, keeps the sign of -0.0.
    if (negative) number = -number;
    if (exponent > 308) return negative ? -HUGE_VAL : HUGE_VAL;
    if (exponent > 0) return number * e[static_cast<std::size_t>(exponent)];
    // The table ends at 1e308, so smaller scales divide twice: exponent -336 divides by 1e28, then
    // by 1e308. Below -616 the first index would run past the table.
    if (exponent < -308) {
        if (exponent < -616) return negative ? -0.0 : 0.0;
        number /= e[static_cast<std::size_t>(-308 - exponent)];
        return number / e[308];
    }
    return number / e[static_cast<std::size_t>(-exponent)];
}

// The text must have exactly twelve decimals, hence the 12 taken off the exponent:
// 2.500000000000e-01 gives digits 2500000000000 and exponent -13, so 0.25.
double csv_read_back(std::string_view text) {
    // [-]d.dddddddddddde[+-]XX[X]
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (negative) ++p;
    long long digits = *p++ - '0';
    ++p;  // the point
    while (*p != 'e') digits = digits * 10 + (*p++ - '0');
    ++p;
    const bool negative_exponent = *p++ == '-';
    int exponent = 0;
    while (p < end) exponent = exponent * 10 + (*p++ - '0');
    return csv_read_back(digits, (negative_exponent ? -exponent : exponent) - 12, negative);
}

double csv_read_back(double value) {
    if (!std::isfinite(value)) return value;
    char text[32];
    auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 12);
    return csv_read_back(std::string_view(text, static_cast<std::size_t>(end - text)));
}

bool is_na_text(std::string_view text) {
    static constexpr std::string_view kNa[] = {
        "",        "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND",
        "1.#QNAN", "<NA>", "N/A",      "NA",  "NULL",    "NaN",      "n/a",  "nan",  "null"};
    for (std::string_view na : kNa)
        if (text == na) return true;
    return false;
}

bool is_plainly_text(std::string_view text) {
    if (is_na_text(text)) return false;
    for (std::string_view word : {"True", "TRUE", "true", "False", "FALSE", "false"})
        if (text == word) return false;
    // What remains of a number or an infinity once blanks and signs are off.
    std::string_view core = text;
    while (!core.empty() && (core.front() == ' ' || core.front() == '\t')) core.remove_prefix(1);
    while (!core.empty() && (core.back() == ' ' || core.back() == '\t')) core.remove_suffix(1);
    if (!core.empty() && (core.front() == '+' || core.front() == '-')) core.remove_prefix(1);
    if (ascii_iequals(core, "inf") || ascii_iequals(core, "infinity")) return false;
    // Cells made only of characters a number may contain are refused without parsing: 2020-01-01
    // counts as doubtful, 12h as text.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
              c == ' ' || c == '\t'))
            return true;
    return false;
}

}  // namespace plixa::io
