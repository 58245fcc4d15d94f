/*
 * Groups the elements of a raw buffer by value in one pass. Each kernel supplies a key and a rule
 * for the text, and group does the hashing, so a text is formed once per distinct value. The keys
 * of the two text kernels are views into the caller's buffer, which must not change during the
 * call; the result owns its strings.
 */
#include "identifier_kernels.hpp"

#include <string_view>
#include <unordered_map>

#include "plixa/pure/unicode.hpp"

namespace plixa::stations {

namespace {

// Groups elements by a key view into the buffer; `text_of` makes a code's
// text from its first element.
template <class Key, class KeyOf, class TextOf>
IdentifierCodes group(std::size_t n, KeyOf key_of, TextOf text_of) {
    IdentifierCodes result;
    result.codes.resize(n);
    std::unordered_map<Key, std::int32_t> seen;
    seen.reserve(1024);
    for (std::size_t i = 0; i < n; ++i) {
        // The size is read before the insertion, so codes are dense and index texts and first: {7,
        // 7, 3} gives codes {0, 0, 1}, texts {"7", "3"} and first {0, 2}.
        auto [it, added] = seen.try_emplace(key_of(i), static_cast<std::int32_t>(seen.size()));
        if (added) {
            result.texts.push_back(text_of(i));
            result.first.push_back(i);
        }
        result.codes[i] = it->second;
    }
    return result;
}

}  // namespace

IdentifierCodes code_ucs4(const std::uint32_t* data, std::size_t n, std::size_t width) {
    auto key_of = [&](std::size_t i) {
        const std::uint32_t* item = data + i * width;
        // Trimming from the end keeps a NUL inside a value; an element of NULs alone becomes the
        // empty text.
        std::size_t length = width;
        while (length > 0 && item[length - 1] == 0) --length;
        return std::string_view(reinterpret_cast<const char*>(item), length * 4);
    };
    auto text_of = [&](std::size_t i) {
        std::string_view raw = key_of(i);
        const auto* item = reinterpret_cast<const std::uint32_t*>(raw.data());
        std::string text;
        for (std::size_t k = 0; k < raw.size() / 4; ++k) append_utf8(text, item[k]);
        return text;
    };
    return group<std::string_view>(n, key_of, text_of);
}

IdentifierCodes code_bytes(const char* data, std::size_t n, std::size_t width) {
    auto key_of = [&](std::size_t i) {
        const char* item = data + i * width;
        std::size_t length = width;
        while (length > 0 && item[length - 1] == '\0') --length;
        return std::string_view(item, length);
    };
    return group<std::string_view>(n, key_of,
                                   [&](std::size_t i) { return std::string(key_of(i)); });
}

IdentifierCodes code_integers(const std::int64_t* data, std::size_t n) {
    return group<std::int64_t>(
        n, [&](std::size_t i) { return data[i]; },
        [&](std::size_t i) { return std::to_string(data[i]); });
}

IdentifierCodes code_unsigned(const std::uint64_t* data, std::size_t n) {
    return group<std::uint64_t>(
        n, [&](std::size_t i) { return data[i]; },
        [&](std::size_t i) { return std::to_string(data[i]); });
}

}  // namespace plixa::stations
