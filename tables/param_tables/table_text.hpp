// Text rules of the parameter tables, on UTF-8 bytes, with no Python: they
// run while the GIL is released. Each one matches what the corresponding
// Python str operation does.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plixa::tables {

// Offset of the first byte that makes `text` invalid UTF-8 for Python's strict
// decoder (overlong forms, surrogates and code points above U+10FFFF
// included), or nothing when all of it is valid.
std::optional<size_t> first_invalid_utf8(std::string_view text);

// `text` without a leading UTF-8 byte-order mark.
std::string_view without_bom(std::string_view text);

// str.strip(): removes the characters Python counts as white space.
std::string_view strip_space(std::string_view text);

bool is_ascii(std::string_view text);
bool has_ascii_upper(std::string_view text);
// Lower case of ASCII text (non-ASCII bytes are left as they are).
std::string ascii_lower(std::string_view text);

// MICRO SIGN and GREEK SMALL LETTER MU become "u" ("µg/m3" -> "ug/m3").
std::string replace_micro_signs(std::string_view unit);

// The first offset at or after `from` where `needle` occurs in `haystack`,
// or npos (bytes; on UTF-8 this is the substring test on characters). Tuned for short needles and haystacks, the
// shape of a fuzzy name search: 16 positions are tested at once against the
// needle's first and last byte, and only the survivors compared in full.
size_t find_bytes(std::string_view haystack, std::string_view needle, size_t from = 0);
inline bool contains_bytes(std::string_view haystack, std::string_view needle) {
    return find_bytes(haystack, needle) != std::string_view::npos;
}

// The NetCDF name a record derives from its identifier: what follows the
// first "_" when the text before it is exactly "sfc", "pl" or "ml", else the
// whole identifier.
std::string_view derive_netcdf_name(std::string_view var_id);

}  // namespace plixa::tables
