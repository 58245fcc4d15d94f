// Where the chunks of a deflated variable of a NetCDF-4 file lie, asked of
// the HDF5 library that netCDF4 loaded. Call under the NetCDF lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plixa/pure/deflated_chunks.hpp"

namespace plixa {

// What a variable's items are, as numpy names them: kind 'f', 'i' or 'u'
// and the size in bytes (little-endian).
struct ItemType {
    char kind;
    std::size_t size;
};

struct DeflatedVariable {
    ChunkedLayout layout;
    std::vector<StoredChunk> chunks;  // those of the selection, every one stored
};

// The layout and the chunks of the selection (`start`, `count`) of the
// variable `name` of the root group of the file at `path` (UTF-8), when it is
// stored as the fast read takes it: chunked, deflated (shuffled or not) and
// nothing else, of exactly `type` and `shape`, every chunk of the selection
// written and filtered, and the file without a user block. Nothing when it
// is stored otherwise, or when the HDF5 library is not loaded.
std::optional<DeflatedVariable> deflated_variable(const std::string& path, const std::string& name,
                                                  ItemType type,
                                                  const std::vector<std::uint64_t>& shape,
                                                  const std::vector<std::uint64_t>& start,
                                                  const std::vector<std::uint64_t>& count);

// A function of the loaded HDF5 library by name, or nullptr.
void* hdf5_function(const char* name);

}  // namespace plixa
