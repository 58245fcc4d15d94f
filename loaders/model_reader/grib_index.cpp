#include "grib_index.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plixa/core/abandoned.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/user_cache.hpp"

namespace plixa::model_reader {
namespace {

constexpr char kTemporaryEnd[] = ".tmp";

std::string os_bytes(py::handle path) {
    return cached_attr("os", "fsencode")(cached_attr("os", "fspath")(path)).cast<std::string>();
}

// A file name as Python shows it (os.fsdecode), for the log.
std::string shown(const std::string& bytes) {
    return utf8_bytes(cached_attr("os", "fsdecode")(py::bytes(bytes)));
}

// The first 32 hexadecimal digits of the SHA-256 of `data`.
std::string hash_of(const std::string& data) {
    py::object digest = cached_attr("hashlib", "sha256")(py::bytes(data)).attr("hexdigest")();
    return digest.cast<std::string>().substr(0, 32);
}

// Whether the open file is an index cfgrib may read: a regular file of this
// user that nobody else can write, and whole (a pickle ends with its STOP
// code ".", which a file cut short lacks).
bool whole_and_private(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_size < 2)
        return false;
    char last = 0;
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '.';
}

// The process that writes the temporary "<entry>.<pid>-<n>.tmp", or 0.
long writer_of(const std::string& name) {
    if (!ends_with(name, kTemporaryEnd)) return 0;
    const std::string rest = name.substr(0, name.size() - std::strlen(kTemporaryEnd));
    const size_t dot = rest.rfind('.');
    const size_t dash = rest.rfind('-');
    if (dot == std::string::npos || dash == std::string::npos || dash <= dot + 1) return 0;
    const std::string digits = rest.substr(dot + 1, dash - dot - 1);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stol(digits);
}

std::atomic<unsigned long> temporaries_made{0};

}  // namespace

GribIndexEntry::GribIndexEntry(py::handle path, bool debug) : debug_(debug) {
    const CacheFolder cache = private_cache_folder("grib-index");
    if (cache.path.empty()) {
        if (debug_) log::debug("  GRIB index not kept: " + cache.refusal);
        return;
    }
    const std::string given = os_bytes(path);
    char* resolved = ::realpath(given.c_str(), nullptr);
    struct stat info {};
    if (resolved == nullptr || ::stat(given.c_str(), &info) != 0) {
        std::free(resolved);
        return;  // the open reports what is wrong with the file
    }
    const std::string real(resolved);
    std::free(resolved);
    const long long mtime_ns =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    std::string identity = given;
    identity += '\0';
    identity += real;
    for (long long number :
         {static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
          static_cast<long long>(info.st_size), mtime_ns})
        identity += '\0' + std::to_string(number);
    identity +=
        '\0' + py::str(py::module_::import("cfgrib").attr("__version__")).cast<std::string>();

    path_key_ = hash_of(real) + "-";
    entry_ = cache.path + "/" + path_key_ + hash_of(identity) + ".idx";
    const int fd = ::open(entry_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int open_error = fd < 0 ? errno : 0;
    const bool usable = fd >= 0 && whole_and_private(fd);
    if (fd >= 0) ::close(fd);
    folder_ = cache.path;
    if (usable) {
        if (debug_) log::debug("  Reading the kept GRIB index " + shown(entry_));
        return;
    }
    // Cut short, or not this user's alone: never read, written anew.
    if (open_error != ENOENT && ::unlink(entry_.c_str()) != 0 && errno != ENOENT) {
        if (debug_)
            log::debug("  GRIB index not kept: cannot remove " + shown(entry_) + ": " +
                       std::strerror(errno));
        folder_.clear();
        return;
    }
    temporary_ = entry_ + "." + std::to_string(::getpid()) + "-" +
                 std::to_string(++temporaries_made) + kTemporaryEnd;
    ::unlink(temporary_.c_str());  // left by a process that had this id before
}

GribIndexEntry::~GribIndexEntry() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

py::str GribIndexEntry::indexpath() const {
    if (folder_.empty()) return py::str("");
    // cfgrib fills in "{...}" fields of the path it is given.
    py::object path =
        cached_attr("os", "fsdecode")(py::bytes(temporary_.empty() ? entry_ : temporary_));
    return path.attr("replace")("{", "{{").attr("replace")("}", "}}");
}

void GribIndexEntry::keep() {
    if (temporary_.empty()) return;
    const std::string written = std::move(temporary_);
    temporary_.clear();
    struct stat info {};
    if (::lstat(written.c_str(), &info) != 0) return;  // cfgrib logged why it wrote none
    if (::chmod(written.c_str(), 0600) != 0 || ::rename(written.c_str(), entry_.c_str()) != 0) {
        if (debug_)
            log::debug("  GRIB index not kept: cannot move it to " + shown(entry_) + ": " +
                       std::strerror(errno));
        ::unlink(written.c_str());
        return;
    }
    if (debug_) log::debug("  Keeping the GRIB index in " + shown(entry_));

    // Older entries of the same path go, and temporaries of writers that no
    // longer run.
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr) return;
    const std::string kept = entry_.substr(folder_.size() + 1);
    const long self = ::getpid();
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (!starts_with(name, path_key_) || name == kept) continue;
        const long writer = writer_of(name);
        if (writer == 0 || (writer != self && process_gone(writer)))
            ::unlink((folder_ + "/" + name).c_str());
    }
    ::closedir(dir);
}

}  // namespace plixa::model_reader
