#include "station_text.hpp"

#include <charconv>

#include "plixa/pure/strings.hpp"

namespace plixa::extract_sites {

bool parse_number(std::string_view text, double& value) {
    text = strip_python_space(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own after ours, and nothing but a
    // digit, a point or a letter of inf/nan may start the number.
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    double parsed = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // "nan(...)" is accepted by from_chars but not by float().
    if (text.find('(') != std::string_view::npos) return false;
    value = negative ? -parsed : parsed;
    return true;
}

void append_fixed(std::string& out, double value, int digits) {
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    out.append(buffer, result.ptr);
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

std::string pad_right(std::string_view text, std::size_t width) {
    std::string out(text);
    std::size_t count = character_count(text);
    if (count < width) out.append(width - count, ' ');
    return out;
}

}  // namespace plixa::extract_sites
