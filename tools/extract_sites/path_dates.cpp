#include "path_dates.hpp"

#include "plixa/pure/strings.hpp"

namespace plixa::extract_sites {

bool is_month_directory_name(std::string_view name) {
    if (name.size() != 6) return false;
    for (char c : name)
        if (!is_ascii_digit(c)) return false;
    return true;
}

std::optional<std::pair<int, int>> year_month_in_path(std::string_view path) {
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!is_month_directory_name(component)) continue;
        int year = ascii_digits_value(component.substr(0, 4));
        int month = ascii_digits_value(component.substr(4, 2));
        if (year >= 1900 && year <= 2100 && month >= 1 && month <= 12)
            return std::make_pair(year, month);
    }
    return std::nullopt;
}

bool is_version_directory_name(std::string_view name) {
    if (name.substr(0, 2) == "v_" || name == "latest") return true;
    if (name.size() < 2 || name.front() != 'v') return false;
    bool any_digit = false;
    for (char c : name.substr(1)) {
        if (c == '_') continue;
        if (!is_ascii_digit(c)) return false;
        any_digit = true;
    }
    return any_digit;
}

}  // namespace plixa::extract_sites
