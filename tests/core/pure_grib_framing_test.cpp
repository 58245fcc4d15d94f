// The framing of GRIB messages: whole files of valid messages pass, and each
// kind of broken length, section order, end marker and count is refused with
// what is wrong and where.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plixa/pure/grib_framing.hpp"

namespace plixa {
namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low n bytes of value, highest byte first, as GRIB stores its numbers: put(out, 205,
// 4) adds 0, 0, 0, 205. Higher bytes of a value too large for n are dropped.
void put(Bytes& out, std::uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Overwrites n bytes in place in the same big-endian order as put, so nothing after them moves.
// The range at to at + n must already exist, since operator[] does not check it.
void set(Bytes& out, std::size_t at, std::uint64_t value, int n) {
    for (int i = 0; i < n; ++i)
        out[at + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(value >> (8 * (n - 1 - i)));
}

// The length counts the whole section, its own four bytes and the number byte included, so it must
// be at least 5; a smaller one would make resize cut the header off. The body stays zero until the
// caller sets fields in it.
Bytes section(int number, std::size_t length) {
    Bytes s;
    put(s, length, 4);
    s.push_back(static_cast<unsigned char>(number));
    s.resize(length, 0);
    return s;
}

// One edition-2 message of a regular ni x nj latitude/longitude grid,
// simple packing at 16 bits, no bit map.
Bytes grib2(std::uint32_t ni = 4, std::uint32_t nj = 3) {
    // Widened to 64 bits before multiplying, because ni * nj in 32 bits could wrap.
    const std::uint64_t points = std::uint64_t{ni} * nj;
    Bytes s1 = section(1, 21);
    Bytes s3 = section(3, 72);
    set(s3, 6, points, 4);
    set(s3, 30, ni, 4);
    set(s3, 34, nj, 4);
    Bytes s4 = section(4, 36);
    Bytes s5 = section(5, 21);
    set(s5, 5, points, 4);
    // Bits per packed value. It has to agree with the two bytes per point given to section 7
    // below.
    s5[19] = 16;
    Bytes s6 = section(6, 6);
    s6[5] = 255;
    // Five header bytes plus 16 bits a point: the default 4 x 3 grid gives 5 + 24 = 29 bytes.
    Bytes s7 = section(7, 5 + points * 2);
    Bytes body;
    for (const Bytes* s : {&s1, &s3, &s4, &s5, &s6, &s7})
        body.insert(body.end(), s->begin(), s->end());
    Bytes message{'G', 'R', 'I', 'B', 0, 0, 0, 2};
    // The total counts the 16 bytes up to and including this field, the sections and the four-byte
    // end marker. The default grid gives 16 + 185 + 4 = 205, and the fault texts below spell that
    // number out.
    put(message, 16 + body.size() + 4, 8);
    message.insert(message.end(), body.begin(), body.end());
    for (char c : std::string("7777")) message.push_back(static_cast<unsigned char>(c));
    return message;
}

// One edition-1 message with a grid description and the data.
Bytes grib1() {
    Bytes body;
    Bytes pds(28, 0);
    set(pds, 0, 28, 3);
    // Flags that a grid description follows. The edition-1 test clears this byte to make the flag
    // and the sections disagree.
    pds[7] = 0x80;
    Bytes gds(32, 0);
    set(gds, 0, 32, 3);
    Bytes bds(30, 0);
    set(bds, 0, 30, 3);
    for (const Bytes* s : {&pds, &gds, &bds}) body.insert(body.end(), s->begin(), s->end());
    Bytes message{'G', 'R', 'I', 'B'};
    // Edition 1 keeps its total in three bytes ahead of the edition, so the edition still lands on
    // byte 7 as in grib2(). Here the total is 8 + 28 + 32 + 30 + 4 = 102.
    put(message, 8 + body.size() + 4, 3);
    message.push_back(1);
    message.insert(message.end(), body.begin(), body.end());
    for (char c : std::string("7777")) message.push_back(static_cast<unsigned char>(c));
    return message;
}

// Hands the bytes to check_grib_framing through a read callback, as if they were a file: the
// callback copies size bytes from offset and returns false when they are not all there.
GribFramingCheck check(const Bytes& file) {
    return check_grib_framing(
        file.size(), [&](std::uint64_t offset, std::size_t size, unsigned char* out) {
            // The offset is tested first so that the subtraction cannot wrap below zero. Comparing
            // with what remains also avoids offset + size, which could overflow for a huge length
            // taken from a damaged message.
            if (offset > file.size() || size > file.size() - offset) return false;
            std::copy(file.begin() + static_cast<std::ptrdiff_t>(offset),
                      file.begin() + static_cast<std::ptrdiff_t>(offset + size), out);
            return true;
        });
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Besides single and mixed messages, this covers zero bytes as padding: seven between two messages
// and three after the last one are accepted.
TEST(GribFraming, WholeFilesOfValidMessagesPass) {
    for (const Bytes& file :
         {grib2(), joined({grib2(), grib2(10, 7), grib1()}),
          joined({grib2(), Bytes(7, 0), grib2()}), joined({grib1(), Bytes(3, 0)})}) {
        const GribFramingCheck result = check(file);
        EXPECT_TRUE(result.valid) << result.fault;
    }
    EXPECT_EQ(check(joined({grib2(), grib1(), grib2()})).messages, 3u);
}

TEST(GribFraming, AFieldRepeatedWithinAMessagePasses) {
    // Sections 4 to 7 again for a second field on the same grid.
    Bytes message = grib2();
    // Section 4 starts at 16 + 21 + 72 = 109, and the end marker takes the last four bytes, so the
    // tail is 92 bytes. It is a separate copy because insert must not be given iterators into the
    // vector it is changing. The total then becomes 205 + 92 = 297 and has to be rewritten.
    const Bytes tail(message.begin() + 16 + 21 + 72, message.end() - 4);
    message.insert(message.end() - 4, tail.begin(), tail.end());
    set(message, 8, message.size(), 8);
    EXPECT_TRUE(check(message).valid) << check(message).fault;
}

// One way to damage a file and a part of the fault text it must give. As damage is a plain
// function pointer, its lambdas can capture nothing; they reach kSecond because it is a
// namespace-scope constant.
struct Broken {
    const char* what;
    void (*damage)(Bytes&);
    const char* fault;
};

class GribFramingRefuses : public ::testing::TestWithParam<Broken> {};

// Damages a file of two valid messages, 410 bytes in all, so a case can break either the first
// message or the one that begins at kSecond.
TEST_P(GribFramingRefuses, TheBrokenMessageNamingWhatIsWrong) {
    Bytes file = joined({grib2(), grib2()});
    GetParam().damage(file);
    const GribFramingCheck result = check(file);
    EXPECT_FALSE(result.valid);
    EXPECT_NE(result.fault.find(GetParam().fault), std::string::npos) << result.fault;
}

// The length of one default message, 205, which is also the offset of the second one. Changing the
// defaults or section sizes of grib2() moves it and the byte numbers in the expected texts.
const std::size_t kSecond = grib2().size();

// Offsets are sums of the lengths in grib2(): section 3 starts at 16 + 21 = 37, section 4 at 109
// and section 5 at 145, and adding 4 to a start gives the section's number byte. For 24 bits a
// value, 12 values need 36 bytes, more than the 24 that section 7 holds after its header.
INSTANTIATE_TEST_SUITE_P(
    Damage, GribFramingRefuses,
    ::testing::Values(
        Broken{"magic", [](Bytes& f) { f[kSecond + 1] = 'X'; },
               "bytes that are no GRIB message at byte 205"},
        Broken{"edition", [](Bytes& f) { f[7] = 3; }, "edition 3 (not 1 or 2) at byte 0"},
        Broken{"length beyond the file", [](Bytes& f) { set(f, kSecond + 8, 100000, 8); },
               "beyond the end of the file"},
        Broken{"length cut short", [](Bytes& f) { set(f, 8, kSecond - 2, 8); },
               "does not end in \"7777\""},
        Broken{"length too small", [](Bytes& f) { set(f, 8, 40, 8); },
               "too small for its sections"},
        Broken{"end marker", [](Bytes& f) { f[kSecond - 1] = '8'; }, "does not end in \"7777\""},
        Broken{"section number", [](Bytes& f) { f[16 + 21 + 4] = 9; }, "section number 9"},
        Broken{"section order", [](Bytes& f) { f[16 + 21 + 4] = 4; }, "section 4 after section 1"},
        Broken{"section length", [](Bytes& f) { set(f, 16 + 21 + 72, 30000, 4); },
               "section 4 of 30000 bytes that does not fit"},
        Broken{"sections short of the total",
               [](Bytes& f) {
                   // Puts five zeros at byte 201, ahead of the end marker, and raises the total to
                   // match, so that the marker is still found. Five bytes are just a section
                   // header, which is read as section number 0.
                   f.insert(f.begin() + static_cast<std::ptrdiff_t>(kSecond) - 4, 5, 0);
                   set(f, 8, kSecond + 5, 8);
               },
               "section number 0 at message byte 201"},
        Broken{"grid points", [](Bytes& f) { set(f, 16 + 21 + 30, 5, 4); },
               "a grid of 5 x 3 points that says it holds 12"},
        Broken{"values beyond the points", [](Bytes& f) { set(f, 16 + 21 + 72 + 36 + 5, 13, 4); },
               "13 values packed for 12 grid points"},
        Broken{"values without a bit map", [](Bytes& f) { set(f, 16 + 21 + 72 + 36 + 5, 11, 4); },
               "11 values without a bit map for 12 grid points"},
        Broken{"bits per value", [](Bytes& f) { f[16 + 21 + 72 + 36 + 19] = 200; },
               "200 bits per packed value"},
        Broken{"data too short", [](Bytes& f) { f[16 + 21 + 72 + 36 + 19] = 24; },
               "a data section of 24 bytes for 12 values of 24 bits"},
        Broken{"junk after the messages", [](Bytes& f) { f.push_back('\n'); },
               "bytes that are no GRIB message at byte 410"},
        Broken{"nothing", [](Bytes& f) { f.assign(12, 0); }, "no GRIB message"}));

// The sections of grib1() fill the message exactly. A grid description that claims 33 bytes makes
// the lengths add up to 91 where the message has room for 90.
TEST(GribFraming, EditionOneSectionsMustAddUp) {
    Bytes message = grib1();
    set(message, 8 + 28, 33, 3);  // the grid description one byte longer
    EXPECT_FALSE(check(message).valid);
    Bytes no_grid = grib1();
    no_grid[8 + 7] = 0;  // the flag says no grid description: 32 bytes too many
    EXPECT_NE(check(no_grid).fault.find("sections of"), std::string::npos) << check(no_grid).fault;
}

}  // namespace
}  // namespace plixa
