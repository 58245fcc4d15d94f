/*
 * Walks a GRIB file message by message through the `read_at` callback and checks that lengths,
 * section order and counts agree, without decoding values. check_grib_framing skips zero padding
 * and makes a MessageReader at each message start; the length that reader returns is how far the
 * walk moves on. Editions 1 and 2 have separate checks, which share the bounded read and the test
 * of the end marker. For edition 2, counts from earlier sections are carried along to judge later
 * ones. The first fault ends the walk, with text naming the byte where the message starts.
 */
#include "plixa/pure/grib_framing.hpp"

#include <array>
#include <optional>

namespace plixa {
namespace {

// A grid dimension with all bits set is a missing value, not a size, so it takes no part in the
// check of points.
constexpr std::uint32_t kMissing32 = 0xFFFFFFFFu;

// Most significant byte first: 01 02 gives 258. n may be at most 8, beyond which the leading bytes
// would be shifted out.
std::uint64_t big_endian(const unsigned char* bytes, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Reads one message, refusing what does not hold together.
class MessageReader {
public:
    // Keeps a reference to `read_at`, which must outlive the reader. `start` must not lie past
    // file_size, or the subtraction in total_limit would wrap.
    MessageReader(std::uint64_t file_size, const ReadAt& read_at, std::uint64_t start)
        : file_size_(file_size), read_at_(read_at), start_(start) {}

    // The message's total length, or nothing after setting `fault`. A large
    // edition-1 message (its length in ECMWF's units of 120 bytes) gives 0:
    // its end cannot be told from its header, so the rest is not checked.
    std::optional<std::uint64_t> check(std::string& fault) {
        std::array<unsigned char, 16> head{};
        // Reads no more than the file has left, so a short tail is told apart: under 4 bytes it
        // cannot be "GRIB", and from 4 to 7 it is a header cut short.
        const std::size_t shown = total_limit() < 8 ? static_cast<std::size_t>(total_limit()) : 8;
        if (!read(0, shown, head.data()) || shown < 4 || head[0] != 'G' || head[1] != 'R' ||
            head[2] != 'I' || head[3] != 'B')
            return refuse(fault, "bytes that are no GRIB message");
        if (shown < 8) return refuse(fault, "a message header cut short");
        // Byte 7 holds the edition in both layouts, so 8 bytes are enough to choose between them.
        if (head[7] == 1) return check_edition_1(head.data(), fault);
        if (head[7] != 2)
            return refuse(fault, "edition " + std::to_string(head[7]) + " (not 1 or 2)");
        // Edition 2 keeps its total length in bytes 8 to 15, past what the first read fetched.
        if (!read(0, 16, head.data())) return refuse(fault, "a message header cut short");
        return check_edition_2(big_endian(head.data() + 8, 8), fault);
    }

private:
    bool read(std::uint64_t offset, std::size_t n, unsigned char* out) const {
        // Written as a subtraction so that a huge offset or length from the file cannot overflow
        // the sum and slip through.
        if (offset > total_limit() || n > total_limit() - offset) return false;
        return read_at_(start_ + offset, n, out);
    }
    // Bytes from this message's start to the end of the file, which bounds any read; the message's
    // own length may be smaller.
    std::uint64_t total_limit() const { return file_size_ - start_; }

    // The return value is empty in all cases, so a check can set the fault and leave in one
    // statement. Callers that return bool ignore it.
    std::optional<std::uint64_t> refuse(std::string& fault, const std::string& what) const {
        fault = what + " at byte " + std::to_string(start_);
        return std::nullopt;
    }

    // The length must leave room for the header and "7777", lie within the
    // file, and end in "7777".
    bool ends_in_7777(std::uint64_t total, std::uint64_t minimum, std::string& fault) const {
        // The minimum also keeps total - 4 from wrapping in the read below and in the section
        // loops.
        if (total < minimum || total > total_limit()) {
            refuse(fault, "a message length of " + std::to_string(total) + " bytes " +
                              (total < minimum ? "too small for its sections"
                                               : "beyond the end of the file"));
            return false;
        }
        unsigned char end[4];
        if (!read(total - 4, 4, end) || end[0] != '7' || end[1] != '7' || end[2] != '7' ||
            end[3] != '7') {
            refuse(fault, "a message that does not end in \"7777\" at its length of " +
                              std::to_string(total) + " bytes");
            return false;
        }
        return true;
    }

    std::optional<std::uint64_t> check_edition_1(const unsigned char* head, std::string& fault) {
        // Edition 1 has a 3-byte length. The minimum of 51 passed below is the header (8), product
        // definition (28), binary data (11) and end marker (4).
        const std::uint64_t total = big_endian(head + 4, 3);
        if (total & 0x800000u) return 0;  // a large message: ECMWF's own length coding
        if (!ends_in_7777(total, 8 + 28 + 11 + 4, fault)) return std::nullopt;
        std::uint64_t at = 8;
        unsigned char pds[8];
        // Eight bytes reach the section's length in the first three and the flags of the optional
        // sections in the last.
        if (!read(at, 8, pds)) return refuse(fault, "a product definition section cut short");
        const std::uint64_t pds_length = big_endian(pds, 3);
        if (pds_length < 28) return refuse(fault, "a product definition section too short");
        // A length running past the message is caught in the loop below, because the binary data
        // section is always looked at. Lengths of 3 bytes cannot overflow the 64-bit position.
        at += pds_length;
        // The two top bits announce the optional sections: 0xC0 means both, 0x80 a grid
        // description without a bit map.
        const bool gds = pds[7] & 0x80, bms = pds[7] & 0x40;
        const char* names[] = {"grid description", "bit map", "binary data"};
        const int minimum[] = {32, 6, 11};
        const bool present[] = {gds, bms, true};
        for (int k = 0; k < 3; ++k) {
            if (!present[k]) continue;
            unsigned char length[3];
            // Sections must stop before the last 4 bytes, which belong to "7777".
            if (at + 3 > total - 4 || !read(at, 3, length))
                return refuse(fault, std::string("a ") + names[k] + " section beyond the message");
            const std::uint64_t n = big_endian(length, 3);
            if (n < static_cast<std::uint64_t>(minimum[k]) || at + n > total - 4)
                return refuse(fault, std::string("a ") + names[k] + " section of " +
                                         std::to_string(n) + " bytes that does not fit");
            at += n;
        }
        // The sections must fill the message exactly. With a total of 100, sections of 28, 32 and
        // 28 bytes move `at` from 8 to 36, 68 and 96, which is 100 - 4.
        if (at != total - 4)
            return refuse(fault, "sections of " + std::to_string(at) + " bytes in a message of " +
                                     std::to_string(total));
        return total;
    }

    // The counts of one pass through sections 3 to 7.
    struct Counts {
        // Empty until section 3 gives the points and section 5 the values. Section 3 clears all
        // the counts, while a further field that starts at section 4 keeps the points of its grid.
        std::optional<std::uint64_t> points, values;
        std::uint64_t bits = 0;  // per packed value, simple packing only
        bool simple = false;
        std::optional<int> bitmap;
    };

    std::optional<std::uint64_t> check_edition_2(std::uint64_t total, std::string& fault) {
        // Minimum lengths of sections 1 to 7.
        static constexpr std::uint64_t kMinimum[8] = {0, 21, 5, 14, 9, 11, 6, 5};
        // 86 bytes in all: header, sections 1 and 3 to 7 at their minimum, and the end marker.
        // Section 2 is optional and not counted.
        if (!ends_in_7777(total, 16 + 21 + 14 + 9 + 11 + 6 + 5 + 4, fault)) return std::nullopt;
        std::uint64_t at = 16;
        int previous = 0;
        Counts counts;
        // Each pass adds a length of at least 5 that fits in what is left, so the loop moves
        // forward and can only end with `at` exactly on the end marker.
        while (at < total - 4) {
            unsigned char head[5];
            if (at + 5 > total - 4 || !read(at, 5, head))
                return refuse(fault, "a section header beyond the message");
            const std::uint64_t length = big_endian(head, 4);
            const int number = head[4];
            // Must come before the lookup in kMinimum, which has no entry past 7.
            if (number < 1 || number > 7)
                return refuse(fault, "section number " + std::to_string(number) +
                                         " at message byte " + std::to_string(at));
            // 1 first; then 2 or 3; each of 3 to 7 follows its predecessor;
            // after 7 a further field begins with 2, 3 or 4.
            const bool in_order = previous == 0   ? number == 1
                                  : previous == 1 ? number == 2 || number == 3
                                  : previous == 7 ? number >= 2 && number <= 4
                                                  : number == previous + 1;
            if (!in_order)
                return refuse(fault, "section " + std::to_string(number) + " after section " +
                                         std::to_string(previous));
            // total - 4 - at cannot wrap, since the header read above already showed that at least
            // 5 bytes remain.
            if (length < kMinimum[number] || length > total - 4 - at)
                return refuse(fault, "section " + std::to_string(number) + " of " +
                                         std::to_string(length) + " bytes that does not fit");
            if (!check_counts(number, at, length, counts, fault)) return std::nullopt;
            at += length;
            previous = number;
        }
        // Stopping after section 3, say, would leave a grid without data even though each length
        // fits.
        if (previous != 7)
            return refuse(fault, "a message whose last section is " + std::to_string(previous) +
                                     ", not the data section 7");
        return total;
    }

    // Relies on the caller having checked the order and the minimum length of the section: those
    // make sure that the bytes read below were filled and that earlier counts are in place.
    bool check_counts(int number, std::uint64_t at, std::uint64_t length, Counts& c,
                      std::string& fault) {
        // 38 bytes reach the last field looked at, the second grid dimension in bytes 34 to 37. A
        // shorter section fills only its own length, so fields beyond the minimum need a length
        // test first.
        unsigned char s[38];
        const std::size_t wanted = static_cast<std::size_t>(length < 38 ? length : 38);
        if (!read(at, wanted, s)) {
            refuse(fault, "section " + std::to_string(number) + " cut short");
            return false;
        }
        auto refused = [&](const std::string& what) {
            refuse(fault, what);
            return false;
        };
        switch (number) {
            case 3: {
                // A new grid makes the counts of the previous field meaningless.
                c = Counts{};
                c.points = big_endian(s + 6, 4);
                const unsigned template_number = static_cast<unsigned>(big_endian(s + 12, 2));
                const bool latitude_longitude =
                    template_number <= 3 || (template_number >= 40 && template_number <= 43);
                // Only these templates have the two dimensions at bytes 30 and 34. A nonzero byte
                // 10 means that a list of points per row is given, and then the product of the
                // dimensions does not apply.
                if (latitude_longitude && s[10] == 0) {
                    if (length < 38) return refused("a grid section too short for its grid");
                    const std::uint64_t ni = big_endian(s + 30, 4), nj = big_endian(s + 34, 4);
                    // Both factors have 32 bits, so the 64-bit product cannot overflow. A grid of
                    // 360 x 181 must state 65160 points.
                    if (ni != kMissing32 && nj != kMissing32 && ni * nj != *c.points)
                        return refused("a grid of " + std::to_string(ni) + " x " +
                                       std::to_string(nj) + " points that says it holds " +
                                       std::to_string(*c.points));
                }
                return true;
            }
            case 5: {
                c.values = big_endian(s + 5, 4);
                // Fewer values than points is allowed here, because a bit map may leave points
                // out; section 6 settles whether it does.
                if (c.points && *c.values > *c.points)
                    return refused(std::to_string(*c.values) + " values packed for " +
                                   std::to_string(*c.points) + " grid points");
                // Template 0 is simple packing. The length test guards byte 19, which lies beyond
                // the section's minimum of 11.
                c.simple = length >= 20 && big_endian(s + 9, 2) == 0;
                c.bits = c.simple ? s[19] : 0;
                // Besides refusing nonsense, this limit keeps values times bits far below 64 bits
                // in section 7.
                if (c.simple && c.bits > 64)
                    return refused(std::to_string(c.bits) + " bits per packed value");
                return true;
            }
            case 6: {
                c.bitmap = s[5];
                if (!c.points || !c.values) return true;
                // 255 means that no bit map applies, so each grid point must have its value.
                if (*c.bitmap == 255 && *c.values != *c.points)
                    return refused(std::to_string(*c.values) + " values without a bit map for " +
                                   std::to_string(*c.points) + " grid points");
                // 0 means that the bit map follows in this section, one bit per point rounded up
                // to whole bytes: 10 points need 2 bytes, so a length of at least 8. Other
                // indicators refer to a map held elsewhere and are not checked.
                if (*c.bitmap == 0 && length < 6 + (*c.points + 7) / 8)
                    return refused("a bit map of " + std::to_string(length - 6) + " bytes for " +
                                   std::to_string(*c.points) + " grid points");
                return true;
            }
            case 7: {
                if (c.simple && c.values) {
                    // 1000 values of 12 bits need 1500 bytes. A longer section passes, as this is
                    // only a lower bound; other packings have no size that follows from the
                    // counts.
                    const std::uint64_t needed = (*c.values * c.bits + 7) / 8;
                    if (length - 5 < needed)
                        return refused("a data section of " + std::to_string(length - 5) +
                                       " bytes for " + std::to_string(*c.values) + " values of " +
                                       std::to_string(c.bits) + " bits");
                }
                return true;
            }
            // Sections 1, 2 and 4 have no count that is compared here.
            default: return true;
        }
    }

    std::uint64_t file_size_;
    const ReadAt& read_at_;
    std::uint64_t start_;
};

}  // namespace

// `at` stays below file_size whenever a MessageReader is made, which is what its constructor
// needs.
GribFramingCheck check_grib_framing(std::uint64_t file_size, const ReadAt& read_at) {
    GribFramingCheck check;
    std::uint64_t at = 0;
    while (at < file_size) {
        // Zero bytes between messages (and at the end) are padding.
        unsigned char byte = 0;
        if (!read_at(at, 1, &byte)) break;
        if (byte == 0) {
            ++at;
            continue;
        }
        MessageReader message(file_size, read_at, at);
        const std::optional<std::uint64_t> total = message.check(check.fault);
        // check.fault has already been filled in by the reader, and the messages counted so far
        // stay in the result.
        if (!total) {
            check.valid = false;
            return check;
        }
        ++check.messages;
        // 0 cannot be mistaken for a real length, since an ordinary message has at least 51 bytes.
        if (*total == 0) return check;  // the rest cannot be framed from here
        at += *total;
    }
    // Reached with an empty file or one of zero bytes only.
    if (check.messages == 0) {
        check.valid = false;
        check.fault = "no GRIB message";
    }
    return check;
}

}  // namespace plixa
