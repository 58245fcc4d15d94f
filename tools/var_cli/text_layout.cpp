/*
 * Lays out UTF-8 text by character and extracts the INI part of a workflow file. first_characters
 * and padded walk the text code point by code point, while ini_part goes through it line by line,
 * handing the lines of the registry section to registry_line.
 */
#include "text_layout.hpp"

#include "plixa/pure/strings.hpp"

namespace plixa::var_cli {

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t characters = 0; characters < count && at < text.size(); ++characters) {
        std::size_t length = 0;
        // The position moves by whole characters, so the cut does not split one: the first
        // character of "été" takes two bytes.
        code_point_at(text, at, length);
        at += length;
    }
    return std::string(text.substr(0, at));
}

std::string padded(std::string_view text, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
        std::size_t length = 0;
        code_point_at(text, at, length);
        at += length;
    }
    std::string cell(text);
    // The test also keeps the unsigned subtraction from wrapping; a text that is too long comes
    // back uncut.
    if (characters < width) cell.append(width - characters, ' ');
    return cell;
}

namespace {

// One line of the INI part, rewritten when it is a comma-form registry line.
std::string registry_line(std::string_view line) {
    const std::string_view stripped = strip_python_space(line);
    if (stripped.empty() || stripped.front() == '#') return std::string(line);
    const std::size_t comma = stripped.find(',');
    if (comma == std::string_view::npos || comma == 0) return std::string(line);
    // configparser splits at the first "=" or ":", so "O3,pl:O3,g,Ozone" would get the name
    // "O3,pl"; the rewriting gives "O3 = pl:O3,g,Ozone". A delimiter before the comma means the
    // line is in INI form already.
    if (stripped.substr(0, comma).find_first_of("=:") != std::string_view::npos)
        return std::string(line);
    std::string entry(stripped.substr(0, comma));
    entry += " = ";
    entry += stripped.substr(comma + 1);
    entry += '\n';
    return entry;
}

}  // namespace

std::string ini_part(std::string_view text) {
    // Lines with their ends; the part begins after the first "return 0".
    std::size_t begin = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (strip_python_space(text.substr(at, end - at)) == "return 0") {
            begin = end;
            break;
        }
        at = end;
    }

    std::string ini;
    bool in_registry = false;
    for (std::size_t at = begin; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, end - at);
        const std::string_view stripped = strip_python_space(line);
        if (stripped == "[VARIABLE_REGISTRY]") {
            in_registry = true;
            ini += line;
        } else {
            // Any other section header ends the registry, so comma lines elsewhere stay as
            // written.
            if (starts_with(stripped, "[")) in_registry = false;
            ini += in_registry ? registry_line(line) : std::string(line);
        }
        at = end;
    }
    return ini;
}

}  // namespace plixa::var_cli
