#include "plixa/core/files.hpp"

#include <Python.h>
#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "plixa/core/imports.hpp"

namespace plixa {
namespace py = pybind11;
namespace {

[[noreturn]] void raise_os_error(int error, const std::string& path) {
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

// Keeps the temporary name within the file-name limit of the folder even for
// a long target name, cutting only between UTF-8 characters so that the path
// stays valid text for the writer that receives it.
std::string shortened(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

std::string random_tag() {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 engine{std::random_device{}() ^
                                  (static_cast<std::uint64_t>(getpid()) << 32)};
    std::string tag(8, 'x');
    for (char& c : tag) c = digits[engine() % (sizeof(digits) - 1)];
    return tag;
}

// Creates a new, empty temporary file beside `target` and returns its path.
// A hidden name ending in ".tmp" keeps it out of the way of readers that look
// for the target's extension.
std::string reserve_temporary(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + shortened(name, 200) + "." + random_tag() + ".tmp";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) raise_os_error(errno, target);
    }
    raise_os_error(EEXIST, target);
}

void flush_to_disk(const std::string& path, const std::string& target) {
    int error = 0;
    {
        py::gil_scoped_release unlocked;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) error = errno;
        if (fd >= 0) ::close(fd);
    }
    // EINVAL: a file system that offers no syncing; the data were written
    // completely all the same.
    if (error != 0 && error != EINVAL) raise_os_error(error, target);
}

}  // namespace

void write_replacing(const std::string& target,
                     const std::function<void(const std::string& temporary)>& write) {
    std::string temporary = reserve_temporary(target);
    try {
        write(temporary);
        flush_to_disk(temporary, target);
        if (std::rename(temporary.c_str(), target.c_str()) != 0) raise_os_error(errno, target);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace plixa

namespace plixa {
namespace {

// os.fsencode(os.fspath(path)): the bytes the operating system is given.
std::string encoded_path(py::handle path) {
    py::object fspath = cached_attr("os", "fspath")(path);
    py::object encoded = cached_attr("os", "fsencode")(fspath);
    std::string bytes = encoded.cast<std::string>();
    // The C calls would silently cut the name at a NUL; open() refuses it.
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

[[noreturn]] void raise_os_error_for(int error, py::handle path) {
    errno = error;
    py::object name = cached_attr("os", "fspath")(path);
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

int read_all(int fd, std::string& out) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (info.st_size > 0) out.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        out.append(buffer, static_cast<size_t>(got));
    }
}

int write_all(const std::string& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    while (!content.empty()) {
        ssize_t put = ::write(fd, content.data(), content.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        content.remove_prefix(static_cast<size_t>(put));
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

std::string read_file(py::handle path) {
    std::string name = encoded_path(path);
    std::string content;
    int error = 0;
    {
        py::gil_scoped_release release;
        int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            error = read_all(fd, content);
            ::close(fd);
        }
    }
    if (error != 0) raise_os_error_for(error, path);
    return content;
}

void write_file_atomically(py::handle path, std::string_view content) {
    write_replacing(encoded_path(path), [&](const std::string& temporary) {
        int error = 0;
        {
            py::gil_scoped_release release;
            error = write_all(temporary, content);
        }
        if (error != 0) raise_os_error_for(error, path);
    });
}

}  // namespace plixa
