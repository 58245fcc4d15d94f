#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plixa {

// The header of a NetCDF classic file (magic "CDF" and version 1, 2 or 5:
// classic, 64-bit offset, 64-bit data) checked before the file reaches the
// NetCDF library, which trusts it: every count, length and offset is read
// bounded by the size of the file and the format's limits, so that a
// corrupt header is refused instead of crashing the reader or asking it
// for gigabytes.
struct ClassicHeaderCheck {
    enum Outcome {
        kNotClassic,  // another format (NetCDF-4/HDF5, text, ...): not checked here
        kValid,
        kCorrupt,   // `fault` says what is wrong
        kNeedMore,  // the header runs beyond `prefix`: call again with more of the file
    };
    Outcome outcome = kNotClassic;
    std::string fault;
};

// Checks the header in `prefix`, the first bytes of a file of `file_size`
// bytes (the whole file, or enough of it; kNeedMore asks for more).
ClassicHeaderCheck check_classic_header(std::string_view prefix, std::uint64_t file_size);

}  // namespace plixa
