// The user's private cache folder: where it is, how it is made, and the
// folders that are not used because someone else could write into them.
#include "plixa/pure/user_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace plixa {
namespace {

// Gives each test a fresh temporary folder as root and removes it with all its contents
// afterwards.
class UserCache : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place; root is copied
        // from it after the call.
        char pattern[] = "/tmp/plixa-user-cache-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Uses lstat so that a symbolic link is reported itself and not its target. The mask removes
    // the file type and keeps the permission bits with set-id and sticky.
    static mode_t mode_of(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    std::string root;
};

TEST_F(UserCache, TheFolderIsMadePrivateUnderXdgCacheHomeOrHome) {
    const std::string home = root + "/home";
    // The trailing slash must not turn into a double slash in the resulting path.
    const std::string xdg = root + "/xdg/cache/";
    // An XDG value that is null, empty or relative falls back to .cache under home. None of the
    // folders exists before the first call that needs it; the later fallback cases find theirs
    // already made and must give the same result.
    struct Case {
        const char* xdg;
        std::string expected;
    } cases[] = {
        {xdg.c_str(), root + "/xdg/cache/plixa/grib-index"},
        {nullptr, home + "/.cache/plixa/grib-index"},
        {"", home + "/.cache/plixa/grib-index"},
        {"relative/cache", home + "/.cache/plixa/grib-index"},
    };
    for (const Case& c : cases) {
        const CacheFolder found = private_cache_folder("grib-index", c.xdg, home.c_str());
        EXPECT_EQ(found.path, c.expected) << found.refusal;
        EXPECT_EQ(mode_of(c.expected), 0700u);
        // Cutting at the last slash gives the plixa folder above, which must be private as well.
        EXPECT_EQ(mode_of(c.expected.substr(0, c.expected.rfind('/'))), 0700u);
    }
    // The base's missing parents are private too.
    EXPECT_EQ(mode_of(root + "/xdg"), 0700u);
    EXPECT_EQ(mode_of(home + "/.cache"), 0700u);

    // With no absolute base there is no folder: the path is empty and the refusal says why.
    const CacheFolder none = private_cache_folder("grib-index", "relative", "also/relative");
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.refusal, "neither XDG_CACHE_HOME nor HOME names an absolute folder");
}

// Each case first lets the folder be made properly, then changes it and asks again. The second
// call must refuse what it finds and name the offending folder, which may be the parent, instead
// of repairing it.
TEST_F(UserCache, AFolderOthersCouldWriteIntoIsNotUsed) {
    const std::string plixa = root + "/plixa";
    const std::string folder = plixa + "/grib-index";
    const std::string elsewhere = root + "/elsewhere";
    struct Case {
        const char* name;
        // A std::function because the lambdas capture the local paths, which a plain function
        // pointer could not hold.
        std::function<void()> arrange;
        std::string refusal;  // empty: the folder is used
    } cases[] = {
        {"open to everyone", [&] { ::chmod(folder.c_str(), 0777); },
         folder + " is writable by group or others"},
        {"group-writable parent", [&] { ::chmod(plixa.c_str(), 0770); },
         plixa + " is writable by group or others"},
        {"readable by others", [&] { ::chmod(folder.c_str(), 0755); }, ""},
        {"a symbolic link",
         [&] {
             ::rmdir(folder.c_str());
             ::mkdir(elsewhere.c_str(), 0700);
             ::symlink(elsewhere.c_str(), folder.c_str());
         },
         folder + " is a symbolic link"},
        {"a file",
         [&] {
             ::rmdir(folder.c_str());
             ::close(::creat(folder.c_str(), 0600));
         },
         folder + " is not a folder"},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, such as the link and its target, so the folder can
        // be made anew.
        std::system(("rm -rf '" + plixa + "' '" + elsewhere + "'").c_str());
        // Creates the folder that arrange is about to change. HOME may be null here because the
        // XDG base is absolute.
        ASSERT_EQ(private_cache_folder("grib-index", root.c_str(), nullptr).path, folder);
        c.arrange();
        const CacheFolder found = private_cache_folder("grib-index", root.c_str(), nullptr);
        EXPECT_EQ(found.refusal, c.refusal) << c.name;
        // Path and refusal exclude each other. Mode 0755 is accepted because others can read the
        // folder but not write into it.
        EXPECT_EQ(found.path, c.refusal.empty() ? folder : "") << c.name;
    }
}

}  // namespace
}  // namespace plixa
