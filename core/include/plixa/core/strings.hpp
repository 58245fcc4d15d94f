// Byte-wise text helpers with the meaning of Python's str methods of the same
// names. Pure C++ (no Python), so kernel libraries can use them too.
#pragma once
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
inline std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string_view::npos;
         at = found + from.size()) {
        out.append(text.substr(at, found - at));
        out.append(to);
    }
    out.append(text.substr(at));
    return out;
}

inline void replace_all_in_place(std::string& text, std::string_view from, std::string_view to) {
    text = replace_all(text, from, to);
}

}  // namespace plixa
