// Text layout of the variable tool, on UTF-8 text, counting characters
// (code points) as Python does, never bytes. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace plixa::var_cli {

// The first `count` characters of `text` (text[:count]).
std::string first_characters(std::string_view text, std::size_t count);

// text.ljust(width): blanks added on the right up to `width` characters.
std::string padded(std::string_view text, std::size_t width);

// A table cell: cut to one character less than its column, then padded to
// the column's width, so at least one blank follows it.
inline std::string table_cell(std::string_view text, std::size_t width) {
    return padded(first_characters(text, width - 1), width);
}

// The INI part of a workflow configuration, as the validation parses it:
// the lines after the first line that reads "return 0" once stripped (the
// whole text when there is none). Lines end at "\n" and keep their ends.
// Inside [VARIABLE_REGISTRY], a line in the comma form "name,spec,grib,text"
// (neither "=" nor ":" before its first comma) is rewritten in the INI form
// "name = spec,grib,text".
std::string ini_part(std::string_view text);

}  // namespace plixa::var_cli
