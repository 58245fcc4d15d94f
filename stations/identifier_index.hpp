// The identifiers of a dataset indexed once: equal values grouped, the text
// of every value (bytes decoded as UTF-8, anything else its text form) and
// the first position of each text, so that every station of a call finds
// its identifier by one lookup.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "identifier_kernels.hpp"
#include "plixa/core/guard.hpp"

namespace plixa::stations {
namespace py = pybind11;

struct IdentifierIndex {
    std::size_t size = 0;
    // Codes of equal values (==); -1 for a value equal to nothing (NaN).
    std::vector<std::int32_t> value_codes;
    // Codes of equal texts, and the text of each.
    std::vector<std::int32_t> text_codes;
    std::vector<std::string> texts;
    std::vector<std::size_t> text_first;
    std::unordered_map<std::string, std::int32_t> code_of_text;
    // A value whose text cannot be formed (bytes that are not UTF-8): the
    // failure every lookup raises.
    std::optional<Failure> failure;

    // The first position whose text is `text`, or -1.
    std::ptrdiff_t first_position(const std::string& text) const;
    // The text of the value at `position`.
    const std::string& text_at(std::size_t position) const { return texts[text_codes[position]]; }
};

// Indexes a one-dimensional numpy array.
IdentifierIndex index_identifiers(py::handle values);

// The identifier text of one value: bytes decoded as UTF-8, else str().
std::string identifier_text(py::handle value);

}  // namespace plixa::stations
