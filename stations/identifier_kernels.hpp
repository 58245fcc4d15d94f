// Station identifiers of a dataset grouped by value, for the identifier
// match of the station search and the record layouts: one pass over a numpy
// buffer of fixed-width text or integers. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plixa::stations {

// Equal values get one code, codes numbered in the order of first
// occurrence; `texts[c]` is code c's text (UTF-8) and `first[c]` its first
// position.
struct IdentifierCodes {
    std::vector<std::int32_t> codes;
    std::vector<std::string> texts;
    std::vector<std::size_t> first;
};

// numpy "U" arrays (UCS4, `width` characters per element) and "S" arrays
// (`width` bytes per element); trailing NULs are not part of a value, as
// numpy reads them. Bytes are taken as they are (their decoding is checked
// by the caller).
IdentifierCodes code_ucs4(const std::uint32_t* data, std::size_t n, std::size_t width);
IdentifierCodes code_bytes(const char* data, std::size_t n, std::size_t width);

// Integers, texts their decimal digits.
IdentifierCodes code_integers(const std::int64_t* data, std::size_t n);
IdentifierCodes code_unsigned(const std::uint64_t* data, std::size_t n);

}  // namespace plixa::stations
