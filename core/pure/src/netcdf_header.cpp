/*
 * Checks the header of a classic netCDF file from a prefix of its bytes, following the grammar
 * below in file order. HeaderReader is a cursor that each helper moves on, so the order of the
 * calls is the format itself. It knows both the bytes at hand and the size of the file: running
 * past the first throws NeedMore, past the second Corrupt. check_classic_header turns both into
 * results. Nothing is kept between calls, so a longer prefix is read again from its start.
 */
#include "plixa/pure/netcdf_header.hpp"

#include <limits>
#include <vector>

#include "plixa/pure/strings.hpp"

namespace plixa {
namespace {

// The header's grammar (all numbers big-endian):
//   header    = "CDF" version numrecs dim_list gatt_list var_list
//   list      = ABSENT (two zeros) | tag nelems element...
//   dim       = name dim_length                       (length 0: the record dimension)
//   attr      = name nc_type nelems values (padded to 4 bytes)
//   var       = name nelems dimid... vatt_list nc_type vsize begin
//   name      = nelems bytes (padded to 4 bytes)
// Counts (NON_NEG) are 4 bytes, 8 in version 5; tags and types are 4 bytes;
// begin is 4 bytes in version 1, 8 in versions 2 and 5.
constexpr std::uint32_t kDimensionTag = 10;
constexpr std::uint32_t kVariableTag = 11;
constexpr std::uint32_t kAttributeTag = 12;
constexpr std::uint64_t kMaxName = 256;      // NC_MAX_NAME
constexpr std::uint64_t kMaxVarDims = 1024;  // NC_MAX_VAR_DIMS

struct Corrupt {
    std::string fault;
};
// Not an error in the file: the prefix ended before the header did.
struct NeedMore {};

// Bytes of one value of a type, 0 for a type the version does not have.
std::uint64_t type_size(std::uint32_t type, int version) {
    switch (type) {
        case 1:  // byte
        case 2:  // char
            return 1;
        case 3:  // short
            return 2;
        case 4:  // int
        case 5:  // float
            return 4;
        case 6:  // double
            return 8;
        default: break;
    }
    // Types 7 to 11 exist only in version 5. The 0 returned for other types must be tested before
    // dividing by it.
    if (version != 5) return 0;
    switch (type) {
        case 7:  // ubyte
            return 1;
        case 8:  // ushort
            return 2;
        case 9:  // uint
            return 4;
        case 10:  // int64
        case 11:  // uint64
            return 8;
        default: return 0;
    }
}

// Holds a view, not a copy, so the prefix must outlive the reader and the names taken from it. The
// rule at_ <= prefix size <= file size must hold, or the subtractions in remaining() and need()
// would wrap.
class HeaderReader {
public:
    HeaderReader(std::string_view prefix, std::uint64_t file_size, int version)
        : bytes_(prefix), file_size_(file_size), version_(version) {}

    std::uint64_t offset() const { return at_; }
    // Measured against the whole file, not the prefix, so that a count is judged the same however
    // much has been loaded.
    std::uint64_t remaining() const { return file_size_ - at_; }
    int version() const { return version_; }
    std::uint64_t count_size() const { return version_ == 5 ? 8 : 4; }

    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    std::uint64_t count() { return number(count_size()); }
    std::uint64_t offset_value() { return number(version_ == 1 ? 4 : 8); }

    // A count that the elements following it, each at least `least` bytes,
    // must fit in the rest of the file.
    std::uint64_t bounded_count(std::uint64_t least, const char* what) {
        const std::uint64_t n = count();
        // Outside version 5 counts are signed 32-bit numbers, so a set top bit means a negative
        // one.
        if (version_ != 5 && n > std::numeric_limits<std::int32_t>::max())
            throw Corrupt{std::string("a negative number of ") + what};
        // Dividing avoids the overflow that n * least could have. With 1000 bytes left and
        // elements of at least 12, at most 83 are accepted; this also bounds the memory that
        // callers reserve from the count.
        if (n > remaining() / least)
            throw Corrupt{std::string("more ") + what + " than the file can hold"};
        return n;
    }

    std::string_view take(std::uint64_t n) {
        need(n);
        std::string_view part = bytes_.substr(at_, n);
        at_ += n;
        return part;
    }

    void skip_padded(std::uint64_t n) {
        // Tested before rounding up, because n + 3 could wrap for a count near the 64-bit limit. A
        // length of 5 then moves on by 8.
        if (n > remaining()) throw Corrupt{"the header runs past the end of the file"};
        take((n + 3) & ~std::uint64_t{3});
    }

    std::string_view name(const char* what) {
        const std::uint64_t length = count();
        if (length == 0) throw Corrupt{std::string("an empty ") + what + " name"};
        // Comes before take(), so an absurd length is reported as corrupt instead of asking for
        // more bytes.
        if (length > kMaxName)
            throw Corrupt{std::string("a ") + what + " name longer than " +
                          std::to_string(kMaxName) + " bytes"};
        std::string_view text = take(length);
        // Skips the padding without looking at it: a name of 5 bytes is followed by 3.
        take(((length + 3) & ~std::uint64_t{3}) - length);
        if (text.find('\0') != std::string_view::npos || first_invalid_utf8(text))
            throw Corrupt{std::string("a ") + what + " name that is not UTF-8 text"};
        return text;
    }

private:
    void need(std::uint64_t n) {
        // The end of the file is tested first. In the other order a header that can never be
        // complete would ask for more bytes.
        if (n > remaining()) throw Corrupt{"the header runs past the end of the file"};
        if (n > bytes_.size() - at_) throw NeedMore{};
    }

    std::uint64_t number(std::uint64_t size) {
        std::string_view raw = take(size);
        std::uint64_t value = 0;
        for (char c : raw) value = (value << 8) | static_cast<unsigned char>(c);
        return value;
    }

    std::string_view bytes_;
    std::uint64_t file_size_;
    int version_;
    std::uint64_t at_ = 0;
};

// The list's element count; 0 for ABSENT.
std::uint64_t list_start(HeaderReader& in, std::uint32_t tag, std::uint64_t least,
                         const char* what) {
    const std::uint32_t found = in.u32();
    if (found == 0) {
        // ABSENT is a zero tag with a zero count; a zero tag followed by elements is malformed. A
        // list with its proper tag and a count of 0 is accepted as empty.
        if (in.count() != 0) throw Corrupt{std::string("a malformed list of ") + what};
        return 0;
    }
    if (found != tag) throw Corrupt{std::string("no list of ") + what + " where one belongs"};
    return in.bounded_count(least, what);
}

void attributes(HeaderReader& in) {
    // That is 16 bytes in versions 1 and 2 and 24 in version 5, counting the one-byte name padded
    // to 4.
    const std::uint64_t least = 2 * in.count_size() + 8;  // name of 1 byte, type, no values
    const std::uint64_t n = list_start(in, kAttributeTag, least, "attributes");
    for (std::uint64_t i = 0; i < n; ++i) {
        in.name("attribute");
        const std::uint64_t size = type_size(in.u32(), in.version());
        if (size == 0) throw Corrupt{"an attribute of an unknown type"};
        const std::uint64_t values = in.count();
        // Division again, so that the product handed to skip_padded cannot overflow.
        if (values > in.remaining() / size)
            throw Corrupt{"attribute values running past the end of the file"};
        in.skip_padded(values * size);
    }
}

// Reads dimensions, global attributes and variables in that order. The dimensions have to be known
// first, because variables refer to them by index.
ClassicHeaderCheck check(HeaderReader& in) {
    in.take(4);  // the magic, checked by the caller
    in.count();  // numrecs: any value (streaming files hold all ones)

    struct Dimension {
        std::uint64_t length;
    };
    std::vector<Dimension> dimensions;
    bool has_record_dimension = false;
    {
        // The count of the name, 4 bytes of padded name and the length: 12 bytes, or 20 in version
        // 5.
        const std::uint64_t least = 2 * in.count_size() + 4;
        const std::uint64_t n = list_start(in, kDimensionTag, least, "dimensions");
        dimensions.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            in.name("dimension");
            const std::uint64_t length = in.count();
            if (in.version() != 5 && length > std::numeric_limits<std::int32_t>::max())
                throw Corrupt{"a dimension of negative length"};
            if (length == 0) {
                if (has_record_dimension) throw Corrupt{"more than one unlimited dimension"};
                has_record_dimension = true;
            }
            // The position in this vector is the dimension's id, so the record dimension is stored
            // too, with length 0.
            dimensions.push_back({length});
        }
    }
    attributes(in);

    // Collected and checked at the end, since the header's own end is known only after the last
    // variable.
    std::vector<std::uint64_t> begins;
    {
        const std::uint64_t size = in.count_size();
        // In order: name count, name, rank, an empty attribute list, type, vsize and begin, which
        // makes 32 bytes in version 1. Counting begin as 4 keeps this a true minimum for the
        // versions that use 8.
        const std::uint64_t least = size + 4 + size + (4 + size) + 4 + size + 4;
        const std::uint64_t n = list_start(in, kVariableTag, least, "variables");
        begins.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            in.name("variable");
            const std::uint64_t rank = in.bounded_count(size, "variable dimensions");
            if (rank > kMaxVarDims)
                throw Corrupt{"a variable of more than " + std::to_string(kMaxVarDims) +
                              " dimensions"};
            // Starts at 1, so a variable without dimensions has one value.
            std::uint64_t values = 1;
            bool overflow = false;
            for (std::uint64_t k = 0; k < rank; ++k) {
                const std::uint64_t id = in.count();
                if (id >= dimensions.size()) throw Corrupt{"a variable of an unknown dimension"};
                const std::uint64_t length = dimensions[id].length;
                if (length == 0 && k != 0)
                    throw Corrupt{"a variable whose unlimited dimension is not its first"};
                // The record dimension is left out, which makes this the size of one record: an
                // unlimited dimension with 180 and 360 gives 64800 values, or 518400 bytes as
                // doubles. The overflow flag is gathered with |= because a later product that fits
                // must not hide an earlier one that did not.
                if (length != 0) overflow |= __builtin_mul_overflow(values, length, &values);
            }
            attributes(in);
            const std::uint64_t value_size = type_size(in.u32(), in.version());
            if (value_size == 0) throw Corrupt{"a variable of an unknown type"};
            overflow |= __builtin_mul_overflow(values, value_size, &values);
            // Sizes must also fit a signed 64-bit number, a tighter limit than the unsigned
            // multiplication sets.
            if (overflow || values > std::uint64_t{std::numeric_limits<std::int64_t>::max()})
                throw Corrupt{"a variable too large for the format"};
            in.count();  // vsize: recomputed by the library
            begins.push_back(in.offset_value());
        }
    }
    const std::uint64_t header_end = in.offset();
    for (std::uint64_t begin : begins) {
        if (begin < header_end) throw Corrupt{"variable data inside the header"};
        // header_end plus the remaining bytes is the file's size. A start equal to it passes, as
        // for a record variable with no records yet.
        if (begin > header_end + in.remaining())
            throw Corrupt{"variable data beyond the end of the file"};
    }
    return {ClassicHeaderCheck::kValid, {}};
}

}  // namespace

ClassicHeaderCheck check_classic_header(std::string_view prefix, std::uint64_t file_size) {
    // Too few bytes to see the magic, though the file has more. A file that is itself shorter than
    // 4 bytes falls to the next line.
    if (prefix.size() < 4 && prefix.size() < file_size) return {ClassicHeaderCheck::kNeedMore, {}};
    if (prefix.size() < 4 || prefix.substr(0, 3) != "CDF") return {};
    const int version = static_cast<unsigned char>(prefix[3]);
    if (version != 1 && version != 2 && version != 5) return {};
    // Keeps the prefix within the file, which the reader's subtractions depend on.
    if (prefix.size() > file_size) prefix = prefix.substr(0, file_size);
    HeaderReader in(prefix, file_size, version);
    try {
        return check(in);
    } catch (const Corrupt& corrupt) {
        return {ClassicHeaderCheck::kCorrupt, corrupt.fault};
    } catch (const NeedMore&) {
        return {ClassicHeaderCheck::kNeedMore, {}};
    }
}

}  // namespace plixa
