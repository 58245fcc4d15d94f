#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace plixa {

// The framing of the messages of a GRIB file, checked before the file
// reaches the GRIB decoding library, which trusts it: a flipped byte in a
// length or a section number makes it read beyond its buffers, free twice
// and crash the process. Every message must hold together: the "GRIB"
// magic, edition 1 or 2, a total length within the file, its sections in
// their order with lengths that add up to the total, and "7777" at its end;
// messages follow one another (zero bytes between them are padding). For
// the common layouts the counts that size the decoding must agree too: the
// grid's points (a regular latitude/longitude grid's columns times rows),
// the values packed, the bitmap's bytes and the data section's bytes.
struct GribFramingCheck {
    bool valid = true;
    std::string fault;         // what is wrong, with the message's offset
    std::size_t messages = 0;  // messages checked
};

// Reads `size` bytes at `offset` into `out`; false when the file holds
// fewer.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, unsigned char* out)>;

// Checks a file of `file_size` bytes read through `read_at`; only the
// message and section headers are read. A file with no message at all is
// refused ("no GRIB message").
GribFramingCheck check_grib_framing(std::uint64_t file_size, const ReadAt& read_at);

}  // namespace plixa
