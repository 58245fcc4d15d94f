/*
 * Writes small arrays to a temporary file as deflated chunks and checks that
 * read_deflated_selection returns exactly the items that were stored. StoredArray builds the
 * chunks itself and records where each one lies, so the reader works from those records and the
 * open descriptor. Each item holds its own linear index, which lets expect_selection compute what
 * it expects without a second copy of the data. chunks_of_selection serves both the writing and
 * the picking of chunks, so both depend on its origins. The last test damages the records, not the
 * file, and expects an exception.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plixa/pure/deflated_chunks.hpp"

namespace plixa {
namespace {

// An array of shape `shape` (item i holds value i) written chunk by chunk,
// each chunk whole (edges padded with -1), shuffled when asked, deflated.
template <typename T>
struct StoredArray {
    std::vector<std::uint64_t> shape;
    ChunkedLayout layout;
    std::vector<StoredChunk> chunks;
    std::string path;
    // Owned together with the file at path until the destructor closes and removes them, so a
    // StoredArray is handed on by reference.
    int fd = -1;

    StoredArray(std::vector<std::uint64_t> shape_, std::vector<std::uint64_t> chunk, bool shuffled)
        : shape(shape_) {
        layout = {chunk, sizeof(T), shuffled};
        // mkstemp writes the final name over the X characters, so this must be a writable array,
        // and path is taken only after the call.
        char name[] = "/tmp/deflated_chunks_XXXXXX";
        fd = mkstemp(name);
        path = name;
        std::vector<std::uint64_t> all_start(shape.size(), 0);
        std::uint64_t offset = 0;
        // A selection from zero over the full shape yields the origin of every chunk.
        for (const auto& origin : chunks_of_selection(layout, all_start, shape)) {
            std::vector<T> items;
            std::vector<std::uint64_t> at(origin.size(), 0);
            write_items(origin, 0, at, items);
            std::vector<unsigned char> bytes(items.size() * sizeof(T));
            std::memcpy(bytes.data(), items.data(), bytes.size());
            if (shuffled) {
                std::vector<unsigned char> mixed(bytes.size());
                // Shuffling puts byte 0 of all items first, then byte 1, and so on: two items of
                // two bytes a0 a1 b0 b1 become a0 b0 a1 b1.
                for (std::size_t i = 0; i < items.size(); ++i)
                    for (std::size_t b = 0; b < sizeof(T); ++b)
                        mixed[b * items.size() + i] = bytes[i * sizeof(T) + b];
                bytes = mixed;
            }
            // Goes in as the room available and comes back as the packed length; only that many
            // bytes are written and recorded.
            uLongf size = compressBound(bytes.size());
            std::vector<unsigned char> packed(size);
            compress2(packed.data(), &size, bytes.data(), bytes.size(), 1);
            EXPECT_EQ(pwrite(fd, packed.data(), size, static_cast<off_t>(offset)),
                      static_cast<ssize_t>(size));
            chunks.push_back({offset, size, origin});
            offset += size + 3;  // chunks need not be packed together
        }
    }
    ~StoredArray() {
        close(fd);
        unlink(path.c_str());
    }

    // The last axis varies fastest: in 11 x 7 x 5 the index {1, 2, 3} gives (1 * 7 + 2) * 5 + 3 =
    // 48. An index past any edge is padding and gives -1.
    T value_at(const std::vector<std::uint64_t>& index) const {
        std::uint64_t linear = 0;
        for (std::size_t d = 0; d < shape.size(); ++d) {
            if (index[d] >= shape[d]) return T(-1);
            linear = linear * shape[d] + index[d];
        }
        return static_cast<T>(linear);
    }

    // Recurses one axis at a time and appends on the last, so items come out in storage order. The
    // position is shared by all levels and overwritten in place; it runs over the whole chunk,
    // past the array's edge too.
    void write_items(const std::vector<std::uint64_t>& origin, std::size_t d,
                     std::vector<std::uint64_t>& at, std::vector<T>& items) const {
        for (std::uint64_t i = 0; i < layout.chunk_shape[d]; ++i) {
            at[d] = origin[d] + i;
            if (d + 1 == shape.size())
                items.push_back(value_at(at));
            else
                write_items(origin, d + 1, at, items);
        }
    }

    // Matches records by origin and returns them in the order chunks_of_selection gives.
    std::vector<StoredChunk> chunks_for(const std::vector<std::uint64_t>& start,
                                        const std::vector<std::uint64_t>& count) const {
        std::vector<StoredChunk> picked;
        for (const auto& origin : chunks_of_selection(layout, start, count))
            for (const StoredChunk& chunk : chunks)
                if (chunk.origin == origin) picked.push_back(chunk);
        return picked;
    }
};

template <typename T>
void expect_selection(const StoredArray<T>& stored, std::vector<std::uint64_t> start,
                      std::vector<std::uint64_t> count, unsigned threads) {
    std::uint64_t total = 1;
    for (std::uint64_t c : count) total *= c;
    // The fill value makes an item the reader never wrote stand out from its neighbours.
    std::vector<T> out(total, T(99));
    read_deflated_selection(stored.fd, stored.layout, stored.chunks_for(start, count), start, count,
                            reinterpret_cast<char*>(out.data()), threads);
    std::vector<std::uint64_t> at(start.size());
    for (std::uint64_t i = 0; i < total; ++i) {
        std::uint64_t rest = i;
        // Takes the output position apart from the last axis to the first. With counts {7, 5, 5},
        // item 31 is 1 on each axis, counted from the start.
        for (std::size_t d = start.size(); d-- > 0;) {
            at[d] = start[d] + rest % count[d];
            rest /= count[d];
        }
        ASSERT_EQ(out[i], stored.value_at(at)) << "item " << i << ", " << threads << " threads";
    }
}

TEST(DeflatedChunks, SelectionsAcrossChunkEdgesReadAsStored) {
    // 11 x 7 x 5 in chunks of 4 x 3 x 5: edge chunks padded on two axes.
    StoredArray<std::int16_t> shuffled({11, 7, 5}, {4, 3, 5}, true);
    // Here 2 does not divide 5, so the last axis has padded chunks as well, and the items are
    // wider and not shuffled.
    StoredArray<double> plain({11, 7, 5}, {4, 3, 2}, false);
    for (unsigned threads : {1u, 4u}) {
        expect_selection(shuffled, {0, 0, 0}, {11, 7, 5}, threads);
        expect_selection(shuffled, {2, 1, 0}, {7, 5, 5}, threads);  // cut through chunks
        expect_selection(shuffled, {5, 6, 4}, {1, 1, 1}, threads);
        expect_selection(plain, {0, 0, 0}, {11, 7, 5}, threads);
        expect_selection(plain, {3, 2, 1}, {8, 4, 3}, threads);
    }
    // Rows 2 to 8 touch three chunks of 4, columns 1 to 5 touch two chunks of 3, and the last axis
    // has a single chunk.
    EXPECT_EQ(chunks_of_selection(shuffled.layout, {2, 1, 0}, {7, 5, 5}).size(), 3u * 2u);
}

TEST(DeflatedChunks, AChunkThatDoesNotInflateWholeIsAFault) {
    StoredArray<float> stored({8, 6}, {4, 3}, true);
    std::vector<StoredChunk> chunks = stored.chunks_for({0, 0}, {8, 6});
    std::vector<float> out(48);
    // A zlib stream ends in a 4-byte checksum, so this cut removes just that. All items may still
    // inflate, yet the chunk must count as incomplete.
    chunks[2].stored_bytes -= 4;  // cut short
    EXPECT_THROW(read_deflated_selection(stored.fd, stored.layout, chunks, {0, 0}, {8, 6},
                                         reinterpret_cast<char*>(out.data()), 4),
                 std::runtime_error);
    // Picked afresh, so the shortened chunk is whole again and only the offset below is wrong.
    // This read uses one thread and the one above four: the exception has to reach the caller
    // either way.
    chunks = stored.chunks_for({0, 0}, {8, 6});
    chunks[1].file_offset += 1;  // not where its bytes are
    EXPECT_THROW(read_deflated_selection(stored.fd, stored.layout, chunks, {0, 0}, {8, 6},
                                         reinterpret_cast<char*>(out.data()), 1),
                 std::runtime_error);
}

}  // namespace
}  // namespace plixa
