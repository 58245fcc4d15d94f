/*
 * Raises OSError for a regular file whose classic NetCDF header is found corrupt, and ValueError
 * for a name that is not UTF-8. The file is read with the GIL released, and the verdict becomes a
 * Python error only once it is held again. A file that cannot be opened passes without an error.
 */
#include "plixa/core/netcdf_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/netcdf_header.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa {
namespace {

// Reads the header from the file's start, more of it as the check asks.
ClassicHeaderCheck check_file(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::string prefix;
    std::size_t wanted = 64 * 1024;
    while (true) {
        // The prefix grows from 64 KiB to 256 KiB to 1 MiB and so on, capped at the file size: a
        // 100 KiB file is tried at 64 and then 100. Bytes already read are kept and only the rest
        // is fetched.
        const std::size_t target =
            static_cast<std::size_t>(std::min<std::uint64_t>(wanted, file_size));
        const std::size_t had = prefix.size();
        prefix.resize(target);
        std::size_t filled = had;
        while (filled < target) {
            const ssize_t n =
                ::pread(fd, prefix.data() + filled, target - filled, static_cast<off_t>(filled));
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        // Cuts off the zeros resize() added where the read fell short, so the check sees only
        // bytes from the file.
        prefix.resize(filled);
        ClassicHeaderCheck check = check_classic_header(prefix, file_size);
        if (check.outcome != ClassicHeaderCheck::kNeedMore) return check;
        // Without this return the loop would not end, as a larger wanted could bring no further
        // bytes.
        if (filled < target || filled >= file_size) return {};  // the file changed under us
        wanted *= 4;
    }
}

}  // namespace

void refuse_corrupt_netcdf(py::handle path) {
    py::object encoded = cached_attr("os", "fsencode")(cached_attr("os", "fspath")(path));
    const std::string name = encoded.cast<std::string>();
    if (name.find('\0') != std::string::npos) return;  // open() refuses it itself
    if (first_invalid_utf8(name))
        raise_error(PyExc_ValueError, "NetCDF files can only be opened by a UTF-8 file name, not " +
                                          py_str(cached_attr("os", "fsdecode")(encoded)));
    ClassicHeaderCheck check;
    {
        py::gil_scoped_release unlocked;
        // Non-blocking: a FIFO is not waited on (and not checked).
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            check = check_file(fd);
            ::close(fd);
        }
    }
    if (check.outcome == ClassicHeaderCheck::kCorrupt)
        raise_error(PyExc_OSError, "Corrupt NetCDF file " +
                                       py_str(cached_attr("os", "fsdecode")(encoded)) + ": " +
                                       check.fault);
}

}  // namespace plixa
