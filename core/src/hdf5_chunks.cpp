/*
 * Finds where the deflated chunks covering a selection lie in an HDF5 file, so that a caller can
 * read them by file offset. It calls the HDF5 library already loaded in the process, through
 * function pointers looked up by name. deflated_variable compares the stored variable with what
 * the caller expects and returns nullopt at the first difference, while Id closes what was opened
 * on each way out. The function table and the library handle are statics filled without a lock of
 * their own, so callers must serialise their calls, as the NetCDF lock does.
 */
#include "plixa/core/hdf5_chunks.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace plixa {
namespace {

// The few HDF5 types and values used here (HDF5 1.10 and later: hid_t is 64
// bits, H5P_DEFAULT is 0).
using hid_t = std::int64_t;
using herr_t = int;
using hsize_t = unsigned long long;
using haddr_t = std::uint64_t;
constexpr hid_t kDefault = 0;
constexpr unsigned kReadOnly = 0;
constexpr int kIntegerClass = 0, kFloatClass = 1;
constexpr int kLittleEndian = 0;
constexpr int kUnsigned = 0;
constexpr int kChunkedLayout = 2;
constexpr int kDeflateFilter = 1, kShuffleFilter = 2;
constexpr haddr_t kUndefinedAddress = ~haddr_t(0);

// Callback of dl_iterate_phdr: returning 0 moves on to the next loaded object, 1 ends the walk.
// The high-level library also has "libhdf5" in its name, as in libhdf5_hl.so, hence the "_hl"
// test.
int find_library(struct dl_phdr_info* info, size_t, void* found) {
    const char* name = info->dlpi_name;
    if (name == nullptr || std::strstr(name, "libhdf5") == nullptr ||
        std::strstr(name, "_hl") != nullptr)
        return 0;
    // RTLD_NOLOAD only gives a handle to a library already in the process; loading a second copy
    // would bring separate state. The handle is never closed, which keeps the looked-up functions
    // valid.
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return 0;
    *static_cast<void**>(found) = library;
    return 1;
}

// The signatures must agree with the library's own: the cast in bind() checks nothing, and a wrong
// one would corrupt the call.
struct Hdf5 {
    hid_t (*fopen)(const char*, unsigned, hid_t);
    herr_t (*fclose)(hid_t);
    hid_t (*fget_create_plist)(hid_t);
    herr_t (*pget_userblock)(hid_t, hsize_t*);
    hid_t (*dopen)(hid_t, const char*, hid_t);
    herr_t (*dclose)(hid_t);
    hid_t (*dget_space)(hid_t);
    int (*sget_ndims)(hid_t);
    int (*sget_dims)(hid_t, hsize_t*, hsize_t*);
    herr_t (*sclose)(hid_t);
    hid_t (*dget_type)(hid_t);
    int (*tget_class)(hid_t);
    size_t (*tget_size)(hid_t);
    int (*tget_order)(hid_t);
    int (*tget_sign)(hid_t);
    herr_t (*tclose)(hid_t);
    hid_t (*dget_create_plist)(hid_t);
    int (*pget_layout)(hid_t);
    int (*pget_chunk)(hid_t, int, hsize_t*);
    int (*pget_nfilters)(hid_t);
    int (*pget_filter)(hid_t, unsigned, unsigned*, size_t*, unsigned*, size_t, char*, unsigned*);
    herr_t (*pclose)(hid_t);
    herr_t (*chunk_info)(hid_t, const hsize_t*, unsigned*, haddr_t*, hsize_t*);
    int (*aexists)(hid_t, const char*);
};

template <typename F>
bool bind(F& function, const char* name) {
    function = reinterpret_cast<F>(hdf5_function(name));
    return function != nullptr;
}

// The chain stops at the first name that cannot be found and the result is then null. Only a
// complete table is remembered, so a call made before HDF5 is loaded does not prevent a later one
// from succeeding.
const Hdf5* library() {
    static Hdf5 h;
    static bool complete = false;
    if (complete) return &h;
    complete = bind(h.fopen, "H5Fopen") && bind(h.fclose, "H5Fclose") &&
               bind(h.fget_create_plist, "H5Fget_create_plist") &&
               bind(h.pget_userblock, "H5Pget_userblock") && bind(h.dopen, "H5Dopen2") &&
               bind(h.dclose, "H5Dclose") && bind(h.dget_space, "H5Dget_space") &&
               bind(h.sget_ndims, "H5Sget_simple_extent_ndims") &&
               bind(h.sget_dims, "H5Sget_simple_extent_dims") && bind(h.sclose, "H5Sclose") &&
               bind(h.dget_type, "H5Dget_type") && bind(h.tget_class, "H5Tget_class") &&
               bind(h.tget_size, "H5Tget_size") && bind(h.tget_order, "H5Tget_order") &&
               bind(h.tget_sign, "H5Tget_sign") && bind(h.tclose, "H5Tclose") &&
               bind(h.dget_create_plist, "H5Dget_create_plist") &&
               bind(h.pget_layout, "H5Pget_layout") && bind(h.pget_chunk, "H5Pget_chunk") &&
               bind(h.pget_nfilters, "H5Pget_nfilters") && bind(h.pget_filter, "H5Pget_filter2") &&
               bind(h.pclose, "H5Pclose") && bind(h.chunk_info, "H5Dget_chunk_info_by_coord") &&
               bind(h.aexists, "H5Aexists");
    return complete ? &h : nullptr;
}

// An HDF5 identifier closed on leaving the scope.
class Id {
public:
    Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    // Two copies would close the same identifier twice.
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    // HDF5 reports failure with a negative identifier, which leaves nothing to close.
    ~Id() {
        if (id_ >= 0) close_(id_);
    }
    bool valid() const { return id_ >= 0; }
    hid_t get() const { return id_; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

bool type_matches(const Hdf5& h, hid_t dataset, ItemType type) {
    Id t(h.dget_type(dataset), h.tclose);
    if (!t.valid() || h.tget_size(t.get()) != type.size) return false;
    // Single-byte items have no byte order to compare.
    if (type.size > 1 && h.tget_order(t.get()) != kLittleEndian) return false;
    const int kind = h.tget_class(t.get());
    if (type.kind == 'f') return kind == kFloatClass;
    if (kind != kIntegerClass) return false;
    // Both sides must agree on signedness: a signed dataset gives false on the left, which equals
    // the right side for kind 'i' and differs for kind 'u'.
    return (h.tget_sign(t.get()) == kUnsigned) == (type.kind == 'u');
}

}  // namespace

void* hdf5_function(const char* name) {
    static void* handle = nullptr;  // looked for until the library is loaded
    if (handle == nullptr) dl_iterate_phdr(find_library, &handle);
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

std::optional<DeflatedVariable> deflated_variable(const std::string& path, const std::string& name,
                                                  ItemType type,
                                                  const std::vector<std::uint64_t>& shape,
                                                  const std::vector<std::uint64_t>& start,
                                                  const std::vector<std::uint64_t>& count) {
    const Hdf5* found = library();
    if (found == nullptr || shape.empty()) return std::nullopt;
    const Hdf5& h = *found;
    Id file(h.fopen(path.c_str(), kReadOnly, kDefault), h.fclose);
    if (!file.valid()) return std::nullopt;
    {
        Id created(h.fget_create_plist(file.get()), h.pclose);
        hsize_t user_block = 1;
        // With a user block the HDF5 data begins after a prefix, so a chunk's address might not
        // count from the start of the file. Only files without one go on.
        if (!created.valid() || h.pget_userblock(created.get(), &user_block) < 0 || user_block != 0)
            return std::nullopt;
    }
    Id dataset(h.dopen(file.get(), ("/" + name).c_str(), kDefault), h.dclose);
    if (!dataset.valid() || !type_matches(h, dataset.get(), type)) return std::nullopt;
    // A dimension scale under the variable's name holds a dimension, not
    // necessarily this variable (the library then stores it under another).
    if (h.aexists(dataset.get(), "CLASS") != 0) return std::nullopt;
    const int axes = static_cast<int>(shape.size());
    {
        Id space(h.dget_space(dataset.get()), h.sclose);
        // The rank is compared first because sget_dims writes one entry per dimension into a
        // vector sized from the expected shape.
        if (!space.valid() || h.sget_ndims(space.get()) != axes) return std::nullopt;
        std::vector<hsize_t> dims(shape.size());
        if (h.sget_dims(space.get(), dims.data(), nullptr) != axes) return std::nullopt;
        for (int d = 0; d < axes; ++d)
            if (dims[d] != shape[d]) return std::nullopt;
    }
    DeflatedVariable result;
    result.layout.item_size = type.size;
    {
        Id created(h.dget_create_plist(dataset.get()), h.pclose);
        if (!created.valid() || h.pget_layout(created.get()) != kChunkedLayout) return std::nullopt;
        std::vector<hsize_t> chunk(shape.size());
        if (h.pget_chunk(created.get(), axes, chunk.data()) != axes) return std::nullopt;
        for (hsize_t extent : chunk) {
            if (extent == 0) return std::nullopt;
            result.layout.chunk_shape.push_back(extent);
        }
        // Shuffled then deflated, or deflated alone: nothing else.
        const int filters = h.pget_nfilters(created.get());
        std::vector<int> ids;
        for (int i = 0; i < filters; ++i) {
            // value_count is both input (room in values) and output (how many the filter has), so
            // it is set afresh for each filter. The zero length and null pointer say that no
            // filter name is wanted. A failed call adds a negative id, which matches neither list
            // below.
            unsigned flags = 0, config = 0, values[8];
            size_t value_count = 8;
            ids.push_back(h.pget_filter(created.get(), static_cast<unsigned>(i), &flags,
                                        &value_count, values, 0, nullptr, &config));
        }
        // Order counts: {2, 1} is shuffle then deflate and {1} is deflate alone, while {1, 2}, {2,
        // 1, 3} or an empty list is refused.
        if (ids == std::vector<int>{kShuffleFilter, kDeflateFilter})
            result.layout.shuffled = true;
        else if (ids != std::vector<int>{kDeflateFilter})
            return std::nullopt;
    }
    for (std::vector<std::uint64_t>& origin : chunks_of_selection(result.layout, start, count)) {
        // Copied because hsize_t and std::uint64_t may be distinct types of the same width, whose
        // pointers do not convert. The copy is made before origin is moved into the result.
        std::vector<hsize_t> at(origin.begin(), origin.end());
        unsigned skipped_filters = 0;
        haddr_t address = kUndefinedAddress;
        hsize_t bytes = 0;
        // An undefined address means the chunk was never written and reads as fill values; a
        // nonzero mask means some filter was skipped when this chunk was stored. One such chunk
        // gives up the whole selection, so the caller never gets a partial list.
        if (h.chunk_info(dataset.get(), at.data(), &skipped_filters, &address, &bytes) < 0 ||
            address == kUndefinedAddress || skipped_filters != 0 || bytes == 0)
            return std::nullopt;
        result.chunks.push_back(StoredChunk{address, bytes, std::move(origin)});
    }
    return result;
}

}  // namespace plixa
