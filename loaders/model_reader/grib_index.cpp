#include "grib_index.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/user_cache.hpp"

namespace plixa::model_reader {
namespace {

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

// cfgrib fills in "{...}" fields of the index path it is given.
py::str escaped(const py::str& path) {
    return path.attr("replace")("{", "{{").attr("replace")("}", "}}");
}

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
    usable_ = fd >= 0 && whole_and_private(fd);
    if (fd >= 0) ::close(fd);
    folder_ = cache.path;
}

py::object GribIndexEntry::open(
    const std::function<py::object(const py::str& indexpath)>& open_with) {
    if (folder_.empty()) return open_with(py::str(""));
    const py::object entry = cached_attr("os", "fsdecode")(py::bytes(entry_));
    if (usable_) {
        if (debug_) log::debug("  Reading the kept GRIB index " + shown(entry_));
        return open_with(escaped(entry));
    }
    // New, cut short, or not this user's alone: written anew, replacing it.
    py::object opened;
    try {
        const WritesOutsideOutputFolder into_the_cache;
        write_replacing(entry, [&](const py::str& temporary) {
            const std::string bytes = os_bytes(temporary);
            ::unlink(bytes.c_str());  // cfgrib would try to read the empty file
            opened = open_with(escaped(temporary));
            if (::chmod(bytes.c_str(), 0600) != 0)
                throw std::system_error(errno, std::generic_category(), "no index written");
        });
    } catch (const std::exception& failure) {
        if (!opened) throw;  // the open itself failed
        if (debug_)
            log::debug("  GRIB index not kept: cannot write " + shown(entry_) + ": " +
                       failure.what());
        return opened;
    }
    if (debug_) log::debug("  Keeping the GRIB index in " + shown(entry_));

    // Older entries of the same path go.
    if (DIR* dir = ::opendir(folder_.c_str())) {
        const std::string kept = entry_.substr(folder_.size() + 1);
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (starts_with(name, path_key_) && name != kept)
                ::unlink((folder_ + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    return opened;
}

}  // namespace plixa::model_reader
