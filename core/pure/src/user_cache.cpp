/*
 * Picks a cache folder for the user from the environment, makes it, and only then checks that it
 * belongs to the user alone and can be written. The first step that fails ends the work, and the
 * result carries either the folder or the reason, with the other left empty.
 */
#include "plixa/pure/user_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plixa {
namespace {

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string failure(const std::string& what, const std::string& path, int error) {
    return "cannot " + what + " " + path + ": " + std::strerror(error);
}

// mkdir -p with mode 0700 for every folder it makes; "" or why not.
std::string make_folders(const std::string& path) {
    // The search starts after the leading slash, so the root is never a part. For "/a/b" the parts
    // are "/a" and then, once find gives npos, the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return failure("create", part, errno);
        if (slash == std::string::npos) return "";
    }
}

// Why `path` is no folder of the user alone; "" when it is one.
std::string not_private(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and the next test could never be true.
    if (::lstat(path.c_str(), &info) != 0) return failure("look at", path, errno);
    if (S_ISLNK(info.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
    if (info.st_uid != ::geteuid()) return path + " is owned by another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " is writable by group or others";
    return "";
}

}  // namespace

CacheFolder private_cache_folder(std::string_view name, const char* xdg_cache_home,
                                 const char* home) {
    std::string base;
    if (absolute(xdg_cache_home)) {
        base = xdg_cache_home;
    } else if (absolute(home)) {
        base = std::string(home) + "/.cache";
    } else {
        return {"", "neither XDG_CACHE_HOME nor HOME names an absolute folder"};
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string own = base + "/plixa";
    const std::string folder = own + "/" + std::string(name);
    if (std::string why = make_folders(folder); !why.empty()) return {"", why};
    for (const std::string& path : {own, folder})
        if (std::string why = not_private(path); !why.empty()) return {"", why};
    // AT_EACCESS asks for the effective user, the same one not_private compares with the owner.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return {"", failure("write into", folder, errno)};
    return {folder, ""};
}

CacheFolder private_cache_folder(std::string_view name) {
    return private_cache_folder(name, std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

}  // namespace plixa
