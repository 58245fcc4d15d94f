/*
 * Reads a rectangular selection of a chunked, zlib-compressed array into one contiguous buffer in
 * C order. chunks_of_selection lists the origins of the chunks a selection touches;
 * read_deflated_selection takes stored chunks with their origins and file positions and shares
 * them among worker threads. For each chunk a worker reads, inflates and unshuffles the bytes in
 * its own Scratch, then copies the overlap with the selection. Distinct chunks fill disjoint parts
 * of the output, so the copies need no lock.
 */
#include "plixa/pure/deflated_chunks.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "plixa/pure/parallel.hpp"

namespace plixa {
namespace {

// Working buffers of one worker, reused from chunk to chunk. The pointer chunk_items returns
// points into them and holds only until its next call with the same Scratch.
struct Scratch {
    std::vector<unsigned char> stored, inflated, items;
};

void read_fully(int fd, std::uint64_t offset, std::uint64_t bytes, unsigned char* into) {
    std::uint64_t done = 0;
    while (done < bytes) {
        // pread takes its own offset and leaves the descriptor's file position alone, so threads
        // can share `fd`. It may return fewer bytes than asked for, hence the loop.
        const ssize_t got = ::pread(fd, into + done, static_cast<std::size_t>(bytes - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(std::string("read failed: ") + std::strerror(errno));
        // Zero means end of file; without this test the loop would never finish.
        if (got == 0) throw std::runtime_error("a chunk ends past the end of the file");
        done += static_cast<std::uint64_t>(got);
    }
}

// The items of one chunk, in C order within the chunk.
const unsigned char* chunk_items(int fd, const ChunkedLayout& layout, const StoredChunk& chunk,
                                 std::uint64_t items, Scratch& s) {
    const std::uint64_t bytes = items * layout.item_size;
    s.stored.resize(static_cast<std::size_t>(chunk.stored_bytes));
    s.inflated.resize(static_cast<std::size_t>(bytes));
    read_fully(fd, chunk.file_offset, chunk.stored_bytes, s.stored.data());
    // In: the room available. Out: the bytes produced.
    uLongf inflated = static_cast<uLongf>(bytes);
    const int status = ::uncompress(s.inflated.data(), &inflated, s.stored.data(),
                                    static_cast<uLong>(chunk.stored_bytes));
    // Z_OK alone is not enough, as data that inflates to less than a full chunk also returns it.
    // Chunks at the array's edge must therefore be stored at full size.
    if (status != Z_OK || inflated != bytes)
        throw std::runtime_error("a chunk does not inflate to its " + std::to_string(bytes) +
                                 " bytes");
    if (!layout.shuffled || layout.item_size == 1) return s.inflated.data();
    s.items.resize(static_cast<std::size_t>(bytes));
    const std::size_t size = layout.item_size;
    // Shuffled data holds the first byte of every item, then every second byte, and so on. Three
    // 2-byte items stored as a0 b0 c0 a1 b1 c1 become a0 a1 b0 b1 c0 c1.
    for (std::size_t b = 0; b < size; ++b) {
        const unsigned char* from = s.inflated.data() + b * items;
        unsigned char* to = s.items.data() + b;
        for (std::uint64_t i = 0; i < items; ++i) to[i * size] = from[i];
    }
    return s.items.data();
}

}  // namespace

// Each count must be at least 1, because the last chunk is found from start + count - 1 in
// unsigned arithmetic. With chunks of 10, start 25 and count 10, first is 2 and last is 34 / 10 =
// 3, giving the origins 20 and 30.
std::vector<std::vector<std::uint64_t>> chunks_of_selection(
    const ChunkedLayout& layout, const std::vector<std::uint64_t>& start,
    const std::vector<std::uint64_t>& count) {
    const std::size_t axes = layout.chunk_shape.size();
    std::vector<std::uint64_t> first(axes), last(axes);
    for (std::size_t d = 0; d < axes; ++d) {
        first[d] = start[d] / layout.chunk_shape[d];
        last[d] = (start[d] + count[d] - 1) / layout.chunk_shape[d];
    }
    std::vector<std::vector<std::uint64_t>> origins;
    std::vector<std::uint64_t> at = first;
    while (true) {
        std::vector<std::uint64_t> origin(axes);
        for (std::size_t d = 0; d < axes; ++d) origin[d] = at[d] * layout.chunk_shape[d];
        origins.push_back(std::move(origin));
        // Counts like an odometer, the last axis fastest: axes at their last chunk go back to the
        // first, and the next one to the left advances. When none is left, all chunks are listed.
        std::size_t d = axes;
        while (d > 0 && at[d - 1] == last[d - 1]) at[d - 1] = first[d - 1], --d;
        if (d == 0) return origins;
        ++at[d - 1];
    }
}

// `out` needs room for the product of the counts times the item size, and there must be at least
// one axis. Parts of the selection that no entry of `chunks` covers are left as they were.
void read_deflated_selection(int fd, const ChunkedLayout& layout,
                             const std::vector<StoredChunk>& chunks,
                             const std::vector<std::uint64_t>& start,
                             const std::vector<std::uint64_t>& count, char* out, unsigned threads) {
    const std::size_t axes = layout.chunk_shape.size();
    const std::size_t item = layout.item_size;
    std::uint64_t chunk_items_count = 1;
    for (std::uint64_t extent : layout.chunk_shape) chunk_items_count *= extent;
    // Strides in items, of a chunk and of the selection.
    std::vector<std::uint64_t> chunk_stride(axes, 1), out_stride(axes, 1);
    // Built from the last axis backwards: counts {2, 3, 4} give the strides {12, 4, 1}.
    for (std::size_t d = axes; d-- > 1;) {
        chunk_stride[d - 1] = chunk_stride[d] * layout.chunk_shape[d];
        out_stride[d - 1] = out_stride[d] * count[d];
    }
    auto place = [&](const StoredChunk& chunk, const unsigned char* items) {
        // The part of the selection in this chunk: [low, high) per axis.
        std::vector<std::uint64_t> low(axes), high(axes);
        // The chunk must overlap the selection, or the unsigned high - low would wrap. For origin
        // 20, extent 10, start 25 and count 10 the overlap is [25, 30), read from position 5 of
        // the chunk and written to position 0.
        for (std::size_t d = 0; d < axes; ++d) {
            low[d] = std::max(chunk.origin[d], start[d]);
            high[d] = std::min(chunk.origin[d] + layout.chunk_shape[d], start[d] + count[d]);
        }
        // The last axis has stride 1 on both sides, so its whole overlap is one memcpy and only
        // the outer axes are stepped through.
        const std::size_t run = static_cast<std::size_t>(high[axes - 1] - low[axes - 1]) * item;
        std::vector<std::uint64_t> at = low;
        while (true) {
            std::uint64_t from = 0, to = 0;
            for (std::size_t d = 0; d < axes; ++d) {
                from += (at[d] - chunk.origin[d]) * chunk_stride[d];
                to += (at[d] - start[d]) * out_stride[d];
            }
            std::memcpy(out + to * item, items + from * item, run);
            std::size_t d = axes - 1;
            while (d > 0 && ++at[d - 1] == high[d - 1]) at[d - 1] = low[d - 1], --d;
            if (d == 0) return;
        }
    };
    std::atomic<std::size_t> next{0};
    // At least one worker, even for zero threads or no chunks, and no more workers than chunks.
    const unsigned workers = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks.size())));
    for_each_in_threads(workers, workers, [&](std::size_t) {
        // Each fetch_add hands out an index once, so a worker that finishes early takes the next
        // chunk instead of waiting on a fixed share.
        Scratch scratch;
        for (std::size_t i; (i = next.fetch_add(1)) < chunks.size();)
            place(chunks[i], chunk_items(fd, layout, chunks[i], chunk_items_count, scratch));
    });
}

}  // namespace plixa
