// A selection of a chunked array stored deflated (zlib), optionally
// byte-shuffled before deflating, read straight from its file: the chunks'
// bytes are read and inflated on a few threads, each chunk's part of the
// selection copied into place. Pure C++ (no Python): callers run it with the
// GIL released.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa {

// How the array is stored: the shape of every chunk (edge chunks are stored
// whole as well), the size of one item, and whether the items' bytes were
// shuffled (all first bytes, then all second bytes, ...) before deflating.
struct ChunkedLayout {
    std::vector<std::uint64_t> chunk_shape;
    std::size_t item_size = 0;
    bool shuffled = false;
};

// One stored chunk: where its deflated bytes lie in the file, and the index
// of its first item along each axis.
struct StoredChunk {
    std::uint64_t file_offset = 0;
    std::uint64_t stored_bytes = 0;
    std::vector<std::uint64_t> origin;
};

// The origins of the chunks that hold part of the selection (`start`,
// `count` per axis, `count` all above 0), in C order.
std::vector<std::vector<std::uint64_t>> chunks_of_selection(
    const ChunkedLayout& layout, const std::vector<std::uint64_t>& start,
    const std::vector<std::uint64_t>& count);

// Fills `out` (the selection in C order, `count` per axis) from the file
// open as `fd`, `chunks` being every chunk chunks_of_selection names. Throws
// std::runtime_error naming the fault when a chunk cannot be read or does
// not inflate to a whole chunk; `out` is then partly written.
void read_deflated_selection(int fd, const ChunkedLayout& layout,
                             const std::vector<StoredChunk>& chunks,
                             const std::vector<std::uint64_t>& start,
                             const std::vector<std::uint64_t>& count, char* out, unsigned threads);

}  // namespace plixa
