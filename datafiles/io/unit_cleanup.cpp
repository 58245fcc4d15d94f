#include "unit_cleanup.hpp"

#include <cstdint>

#include "plixa/pure/strings.hpp"

namespace plixa::io {
namespace {

// Trims the ends and makes every inner run of white space one blank.
std::string normalise_spacing(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (size_t i = 0; i < text.size();) {
        size_t length;
        const char32_t code = code_point_at(text, i, length);
        if (is_python_space(code)) {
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

}  // namespace plixa::io
