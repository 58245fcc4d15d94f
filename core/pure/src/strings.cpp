/*
 * Byte-level text helpers: replacing, trimming, ASCII case, UTF-8 checking, substring search and
 * CSV quoting. The trimming functions return views into the caller's text, so that text has to
 * outlive the result. Python-style trimming decodes one code point at a time through
 * code_point_at, while the ASCII variants look at single bytes and leave those from 0x80 up alone.
 */
#include "plixa/pure/strings.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plixa {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would be found at the same position again and again without moving forward,
    // so the text is returned unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t at = 0;
    // Matches are taken left to right without overlap, and inserted text is not searched again:
    // replacing "aa" by "b" in "aaa" gives "ba".
    for (std::size_t found; (found = text.find(from, at)) != std::string_view::npos;
         at = found + from.size()) {
        out.append(text.substr(at, found - at));
        out.append(to);
    }
    out.append(text.substr(at));
    return out;
}

bool is_python_space(char32_t c) {
    if (c < 0x80) return is_ascii_python_space(static_cast<unsigned char>(c));
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs at < text.size(), since the lead byte is read unchecked. A wrong lead byte, a cut-off
// sequence or a missing continuation byte gives U+FFFD with length 1, so a caller can still step
// forward by one byte.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t need = (lead >> 5) == 0x6    ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 1;
    if (need == 1 || at + need > text.size()) return 0xFFFD;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 bits for sequences of 2, 3 or 4 bytes.
    // For C2 A0 that is 2, and the loop then makes (2 << 6) | 0x20 = 0xA0.
    char32_t code = lead & (0xFF >> (need + 1));
    for (std::size_t k = 1; k < need; ++k) {
        if (!is_continuation(byte(k))) return 0xFFFD;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    length = need;
    return code;
}

std::string_view strip_python_space(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t length;
        if (!is_python_space(code_point_at(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        // Steps back over continuation bytes to the presumed lead byte of the last character, but
        // not past begin.
        std::size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        std::size_t length;
        const char32_t c = code_point_at(text, start, length);
        // The decoded character must end exactly at end. With a space followed by a stray 0x80,
        // start lands on the space with length 1, the ends differ, and nothing is trimmed.
        if (start + length != end || !is_python_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view strip_ascii_space(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_ascii_python_space(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && is_ascii_python_space(static_cast<unsigned char>(text[end - 1]))) --end;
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
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Folds ASCII letters only; other bytes must be equal as they stand.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Returns the offset of the first byte of the first malformed sequence, not of the byte inside it
// that broke the rule. Empty text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            // A set top bit in any of the eight bytes marks non-ASCII, whatever the byte order.
            // The code below then handles single characters until the next ASCII run.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t need;
        // The second byte carries the limits that the lead byte alone can't express: after E0 and
        // F0 the raised lower bound rejects overlong forms, and after F4 the lowered upper bound
        // stops at U+10FFFF.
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
        for (std::size_t k = 2; k <= need; ++k)
            if (i + k >= size || !is_continuation(bytes[i + k])) return i;
        i += need + 1;
    }
    return std::nullopt;
}

std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    return text;
}

// Returns an offset from the start of haystack, not from `from`. An empty needle matches at
// `from`, even when that is the very end.
std::size_t find_bytes(std::string_view haystack, std::string_view needle, std::size_t from) {
    constexpr std::size_t npos = std::string_view::npos;
    // Must come before the subtraction below, which would wrap around for a start beyond the end.
    if (from > haystack.size()) return npos;
    const std::size_t n = haystack.size() - from, m = needle.size();
    const char* h = haystack.data() + from;
    const char* p = needle.data();
    if (m == 0) return from;
    if (m > n) return npos;
    if (m == 1) {
        const void* hit = std::memchr(h, p[0], n);
        return hit == nullptr ? npos
                              : from + static_cast<std::size_t>(static_cast<const char*>(hit) - h);
    }
    // Compares only the bytes between the first and the last; callers have already matched those
    // two.
    auto middle_matches = [&](std::size_t at) {
        for (std::size_t k = 1; k + 1 < m; ++k)
            if (h[at + k] != p[k]) return false;
        return true;
    };
    const std::size_t positions = n - m + 1;  // candidate starts
    std::size_t i = 0;
#if defined(__SSE2__)
    // Tests 16 starts at once on the needle's first and last byte, and compares the middle only
    // where both agree. With fewer than 16 starts the plain loop at the end does the work.
    if (positions >= 16) {
        const __m128i first = _mm_set1_epi8(p[0]);
        const __m128i last = _mm_set1_epi8(p[m - 1]);
        // The first match among the 16 starts at `at`, or npos.
        auto block_match = [&](std::size_t at, std::size_t skip) -> std::size_t {
            __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
            // Stays inside the haystack: for the highest block, at = positions - 16, the final
            // byte read is h[n - 1].
            __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + m - 1));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last))));
            // Clears the lowest skip bits, which belong to starts an earlier block has ruled out.
            mask &= ~((1u << skip) - 1u);
            for (; mask != 0; mask &= mask - 1) {
                std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (middle_matches(start)) return start;
            }
            return npos;
        };
        for (; i + 16 <= positions; i += 16) {
            std::size_t hit = block_match(i, 0);
            if (hit != npos) return from + hit;
        }
        if (i == positions) return npos;
        // The last starts, in one block that overlaps the previous one.
        std::size_t hit = block_match(positions - 16, 16 - (positions - i));
        return hit == npos ? npos : from + hit;
    }
#endif
    for (; i < positions; ++i)
        if (h[i] == p[0] && h[i + m - 1] == p[m - 1] && middle_matches(i)) return from + i;
    return npos;
}

// Quotes a field only if it holds a comma, a quote or a line feed, or a carriage return when the
// flag is set. Inner quotes are doubled: a"b becomes "a""b".
void append_csv_field(std::string& out, std::string_view field, bool quote_carriage_return) {
    if (field.find_first_of(quote_carriage_return ? ",\"\r\n" : ",\"\n") ==
        std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace plixa
