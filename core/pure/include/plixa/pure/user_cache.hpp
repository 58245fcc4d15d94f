#pragma once
#include <string>
#include <string_view>

namespace plixa {

// A folder of the user's own cache, for what a run keeps to spare a later
// run some work (never anything a run needs): "<base>/plixa/<name>", the
// base being $XDG_CACHE_HOME when it is set and absolute, else $HOME/.cache.
// Missing folders are made with mode 0700, the base's parents included.
//
// What is kept there is read back and trusted, so the folder is used only
// when nobody else can have put anything in it: "<base>/plixa" and the
// folder itself must each be a real folder (not a symbolic link), owned by
// the effective user and not writable by group or others; the folder must
// also be writable by this process. The base itself is the user's choice (it
// may be a link to another disk) and is not checked.
struct CacheFolder {
    std::string path;     // empty when there is no folder to use
    std::string refusal;  // then why: "<path> is writable by group or others", ...
};

// The folder for `name` (a plain name, no "/") under the given values of
// XDG_CACHE_HOME and HOME (null or empty: not set).
CacheFolder private_cache_folder(std::string_view name, const char* xdg_cache_home,
                                 const char* home);

// The same under this process's environment.
CacheFolder private_cache_folder(std::string_view name);

}  // namespace plixa
