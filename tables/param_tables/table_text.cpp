#include "table_text.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plixa::tables {
namespace {

// Decodes the code point at `at` of valid UTF-8; sets `length`.
char32_t code_point_at(std::string_view text, size_t at, size_t& length) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    if (lead < 0xF0) {
        length = 3;
        return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
    length = 4;
    return (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
           (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

bool is_python_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::optional<size_t> first_invalid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + 1 >= size || bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (size_t k = 2; k <= need; ++k)
            if (i + k >= size || !is_continuation(bytes[i + k])) return i;
        i += need + 1;
    }
    return std::nullopt;
}

std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    return text;
}

std::string_view strip_space(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t length;
        if (!is_python_space(code_point_at(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        size_t length;
        if (!is_python_space(code_point_at(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

bool has_ascii_upper(std::string_view text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string replace_micro_signs(std::string_view unit) {
    std::string out;
    out.reserve(unit.size());
    for (size_t i = 0; i < unit.size(); ++i) {
        if (i + 1 < unit.size() && ((unit[i] == '\xC2' && unit[i + 1] == '\xB5') ||
                                    (unit[i] == '\xCE' && unit[i + 1] == '\xBC'))) {
            out.push_back('u');
            ++i;
        } else {
            out.push_back(unit[i]);
        }
    }
    return out;
}

size_t find_bytes(std::string_view haystack, std::string_view needle, size_t from) {
    constexpr size_t npos = std::string_view::npos;
    if (from > haystack.size()) return npos;
    const size_t n = haystack.size() - from, m = needle.size();
    const char* h = haystack.data() + from;
    const char* p = needle.data();
    if (m == 0) return from;
    if (m > n) return npos;
    if (m == 1) {
        const void* hit = std::memchr(h, p[0], n);
        return hit == nullptr ? npos : from + static_cast<size_t>(static_cast<const char*>(hit) - h);
    }
    auto middle_matches = [&](size_t at) {
        for (size_t k = 1; k + 1 < m; ++k)
            if (h[at + k] != p[k]) return false;
        return true;
    };
    const size_t positions = n - m + 1;  // candidate starts
    size_t i = 0;
#if defined(__SSE2__)
    if (positions >= 16) {
        const __m128i first = _mm_set1_epi8(p[0]);
        const __m128i last = _mm_set1_epi8(p[m - 1]);
        // The first match among the 16 starts at `at`, or npos.
        auto block_match = [&](size_t at, size_t skip) -> size_t {
            __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
            __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + m - 1));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last))));
            mask &= ~((1u << skip) - 1u);
            for (; mask != 0; mask &= mask - 1) {
                size_t start = at + static_cast<size_t>(__builtin_ctz(mask));
                if (middle_matches(start)) return start;
            }
            return npos;
        };
        for (; i + 16 <= positions; i += 16) {
            size_t hit = block_match(i, 0);
            if (hit != npos) return from + hit;
        }
        if (i == positions) return npos;
        // The last starts, in one block that overlaps the previous one.
        size_t hit = block_match(positions - 16, 16 - (positions - i));
        return hit == npos ? npos : from + hit;
    }
#endif
    for (; i < positions; ++i)
        if (h[i] == p[0] && h[i + m - 1] == p[m - 1] && middle_matches(i)) return from + i;
    return npos;
}

std::string_view derive_netcdf_name(std::string_view var_id) {
    size_t underscore = var_id.find('_');
    if (underscore != std::string_view::npos) {
        std::string_view prefix = var_id.substr(0, underscore);
        if (prefix == "sfc" || prefix == "pl" || prefix == "ml") return var_id.substr(underscore + 1);
    }
    return var_id;
}

}  // namespace plixa::tables
