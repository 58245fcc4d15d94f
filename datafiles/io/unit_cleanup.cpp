#include "unit_cleanup.hpp"

#include <cstdint>

#include "plixa/core/strings.hpp"

namespace plixa::datafiles {
namespace {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) ||
                   (c >= 0x2000 && c <= 0x200A);
    }
}

// Length in bytes of the UTF-8 sequence at `i` and its code point; a byte
// that starts no valid sequence counts as one character that is not space.
size_t next_character(const std::string& text, size_t i, char32_t& code) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                    : (lead >> 3) == 0x1E ? 4 : 1;
    if (length == 1 || i + length > text.size()) {
        code = lead < 0x80 ? lead : 0xFFFD;
        return 1;
    }
    code = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            code = 0xFFFD;
            return 1;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    return length;
}

// Trims the ends and makes every inner run of white space one blank.
std::string normalise_spacing(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (size_t i = 0; i < text.size();) {
        char32_t code;
        size_t length = next_character(text, i, code);
        if (is_white_space(code)) {
            pending_blank = !out.empty();
        } else {
            if (pending_blank) out += ' ';
            pending_blank = false;
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string sanitize_unit(const std::string& unit) {
    // Spacing first, so that "ug  m-3" or a tab between the terms is still
    // recognised as the microgram spelling.
    std::string text = normalise_spacing(unit);
    const std::string micrograms_per_cubic_metre = "\u00B5g/m\u00B3";
    for (const char* spelling : {"ug m-3", "ug/m3", "ug m^-3"})
        replace_all_in_place(text, spelling, micrograms_per_cubic_metre);
    replace_all_in_place(text, "ug/", "\u00B5g/");
    replace_all_in_place(text, "ug", "\u00B5g");
    return text;
}

}  // namespace plixa::datafiles
