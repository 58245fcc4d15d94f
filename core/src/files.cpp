#include "plixa/core/files.hpp"

#include <Python.h>
#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "plixa/core/abandoned.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa {
namespace py = pybind11;
namespace {

// A path as the operating system takes it (bytes) and as Python shows it.
struct OsPath {
    std::string bytes;
    py::object shown;  // os.fsdecode(bytes)
};

OsPath os_path_of_bytes(std::string bytes) {
    // The C calls would silently cut the name at a NUL; open() refuses it.
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    py::object shown = cached_attr("os", "fsdecode")(py::bytes(bytes));
    return {std::move(bytes), std::move(shown)};
}

// os.fsencode(os.fspath(path)) of anything open() accepts.
OsPath os_path_of(py::handle path) {
    py::object encoded = cached_attr("os", "fsencode")(cached_attr("os", "fspath")(path));
    return os_path_of_bytes(encoded.cast<std::string>());
}

// A path handed over as text (the UTF-8 of a Python str, lone surrogates as
// utf8_bytes encodes them): the bytes os.fsencode gives for that str.
OsPath os_path_of_text(const std::string& path) {
    PyObject* text =
        PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "surrogatepass");
    if (text == nullptr) {  // not text: bytes given as they are
        PyErr_Clear();
        return os_path_of_bytes(path);
    }
    return os_path_of(py::reinterpret_steal<py::object>(text));
}

[[noreturn]] void raise_os_error(int error, const OsPath& path) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.shown.ptr());
    throw py::error_already_set();
}

// Keeps the temporary name within the file-name limit of the folder even for
// a long target name, cutting only between UTF-8 characters.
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

// Temporaries are named ".<target name>.<pid>-<tag>.tmp": hidden, out of
// the way of readers that look for the target's extension, and telling which
// process made them.
struct TemporaryNames {
    std::string folder;  // "" or ending in "/"
    std::string prefix;  // ".<target name>."

    explicit TemporaryNames(const std::string& target) {
        const size_t slash = target.rfind('/');
        folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // Writers that take only UTF-8 file names (the NetCDF library) can
        // still write a target whose name is not: its temporary is.
        while (const std::optional<size_t> bad = first_invalid_utf8(name)) name[*bad] = '_';
        prefix = "." + shortened(name, 200) + ".";
    }

    // The process id in `entry` when it is a temporary of this target.
    std::optional<pid_t> owner(const std::string& entry) const {
        if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - 4, 4, ".tmp") != 0)
            return std::nullopt;
        const std::string rest = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 10) return std::nullopt;
        long long pid = 0;
        for (size_t i = 0; i < dash; ++i) {
            if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
            pid = pid * 10 + (rest[i] - '0');
        }
        return static_cast<pid_t>(pid);
    }
};

// Removes the temporaries that earlier writes of this target left behind in
// processes that no longer run (killed writers). Nothing else is touched;
// a folder that cannot be read is left alone.
void remove_abandoned_temporaries(const TemporaryNames& names) {
    const std::string folder = names.folder.empty() ? std::string(".") : names.folder;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> pid = names.owner(entry->d_name);
        if (pid && *pid != self && *pid > 0 && process_gone(*pid))
            ::unlink((names.folder + entry->d_name).c_str());
    }
    ::closedir(dir);
}

// Creates a new, empty temporary file beside `target` and returns its path.
OsPath reserve_temporary(const OsPath& target) {
    const TemporaryNames names(target.bytes);
    {
        py::gil_scoped_release unlocked;
        remove_abandoned_temporaries(names);
    }
    const std::string owner = std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = names.folder + names.prefix + owner + "-" + random_tag() + ".tmp";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return os_path_of_bytes(std::move(path));
        }
        if (errno != EEXIST) raise_os_error(errno, target);
    }
    raise_os_error(EEXIST, target);
}

void flush_to_disk(const OsPath& path, const OsPath& target) {
    int error = 0;
    {
        py::gil_scoped_release unlocked;
        int fd = ::open(path.bytes.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) error = errno;
        if (fd >= 0) ::close(fd);
    }
    // EINVAL: a file system that offers no syncing; the data were written
    // completely all the same.
    if (error != 0 && error != EINVAL) raise_os_error(error, target);
}

thread_local bool writes_anywhere = false;

// The folder of `path` resolved, or nothing when it cannot be.
std::optional<std::string> resolved_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

void refuse_outside_output_folder(const OsPath& target) {
    if (writes_anywhere) return;
    py::object package = py::module_::import("plixa.py");
    if (!py::hasattr(package, "_output_folder")) return;
    py::object folder = package.attr("_output_folder");
    if (folder.is_none()) return;
    const std::string root_bytes =
        cached_attr("os", "fsencode")(cached_attr("os", "fspath")(folder)).cast<std::string>();
    char* root = ::realpath(root_bytes.c_str(), nullptr);
    if (root == nullptr) return;
    const std::string allowed(root);
    std::free(root);
    const std::optional<std::string> where = resolved_folder(target.bytes);
    if (!where) return;
    if (*where == allowed ||
        (where->size() > allowed.size() && where->compare(0, allowed.size(), allowed) == 0 &&
         ((*where)[allowed.size()] == '/' || allowed == "/")))
        return;
    PyErr_SetObject(PyExc_PermissionError,
                    py::str("Refusing to write {}: it lies outside the output folder {}")
                        .format(target.shown, folder)
                        .ptr());
    throw py::error_already_set();
}

template <class Write>
void replace_through_temporary(const OsPath& target, Write&& write) {
    refuse_outside_output_folder(target);
    const OsPath temporary = reserve_temporary(target);
    try {
        write(temporary);
        flush_to_disk(temporary, target);
        if (std::rename(temporary.bytes.c_str(), target.bytes.c_str()) != 0)
            raise_os_error(errno, target);
    } catch (...) {
        ::unlink(temporary.bytes.c_str());
        throw;
    }
}

}  // namespace

WritesOutsideOutputFolder::WritesOutsideOutputFolder() : before_(writes_anywhere) {
    writes_anywhere = true;
}

WritesOutsideOutputFolder::~WritesOutsideOutputFolder() { writes_anywhere = before_; }

void write_replacing(const std::string& target,
                     const std::function<void(const std::string& temporary)>& write) {
    replace_through_temporary(os_path_of_text(target),
                              [&](const OsPath& temporary) { write(utf8_bytes(temporary.shown)); });
}

void write_replacing(py::handle target,
                     const std::function<void(const py::str& temporary)>& write) {
    replace_through_temporary(os_path_of(target), [&](const OsPath& temporary) {
        write(py::reinterpret_borrow<py::str>(temporary.shown));
    });
}

}  // namespace plixa

namespace plixa {
namespace {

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
    const std::string name = os_path_of(path).bytes;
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
    replace_through_temporary(os_path_of(path), [&](const OsPath& temporary) {
        int error = 0;
        {
            py::gil_scoped_release release;
            error = write_all(temporary.bytes, content);
        }
        if (error != 0) raise_os_error_for(error, path);
    });
}

}  // namespace plixa
