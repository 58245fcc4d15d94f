/*
 * Raises OSError when check_grib_framing finds a regular file's GRIB framing invalid. The path
 * becomes bytes through os.fspath and os.fsencode; the file is then opened and read with the GIL
 * released, and the error is raised only after the GIL is held again. A path that cannot be opened
 * returns without an error.
 */
#include "plixa/core/grib_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/grib_framing.hpp"

namespace plixa {

void refuse_corrupt_grib(py::handle path) {
    py::object encoded = cached_attr("os", "fsencode")(cached_attr("os", "fspath")(path));
    const std::string name = encoded.cast<std::string>();
    if (name.find('\0') != std::string::npos) return;  // open() refuses it itself
    GribFramingCheck check;
    {
        py::gil_scoped_release unlocked;
        // Non-blocking: a FIFO is not waited on (and not checked).
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            check = check_grib_framing(
                static_cast<std::uint64_t>(info.st_size),
                [fd](std::uint64_t offset, std::size_t size, unsigned char* out) {
                    // pread may deliver fewer bytes than asked, so the loop continues where the
                    // last read ended: 100 wanted and 60 read leaves 40 at offset + 60. End of
                    // file or a read error before that gives false.
                    std::size_t filled = 0;
                    while (filled < size) {
                        const ssize_t n = ::pread(fd, out + filled, size - filled,
                                                  static_cast<off_t>(offset + filled));
                        if (n <= 0) return false;
                        filled += static_cast<std::size_t>(n);
                    }
                    return true;
                });
        }
        ::close(fd);
    }
    if (!check.valid)
        raise_error(PyExc_OSError, "Corrupt GRIB file " +
                                       py_str(cached_attr("os", "fsdecode")(encoded)) + ": " +
                                       check.fault);
}

}  // namespace plixa
