// The test kit's temporary directory: its clean-up gives back the permissions a
// test took away, and never through a link to something outside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

TEST(TempDir, CleanUpRestoresItsOwnModesButNeverThoseBehindALink) {
    testkit::TempDir outside;
    const fs::path file = outside.write("USERS.DAT", "records");
    const fs::path folder = outside.path() / "DATA";
    fs::create_directory(folder);
    outside.write("DATA/kept", "x");
    ::chmod(file.c_str(), 0400);
    ::chmod(folder.c_str(), 0500);

    fs::path inner;
    {
        auto dir = std::make_unique<testkit::TempDir>();
        inner = dir->path();
        fs::create_symlink(file, dir->path() / "USERS.DAT");
        fs::create_symlink(folder, dir->path() / "DATA");
        fs::create_symlink(dir->path() / "missing", dir->path() / "dangling");
        // Taken away by the test: a folder nobody may enter, with a file in it.
        dir->write("shut/inside", "y");
        ::chmod((dir->path() / "shut/inside").c_str(), 0);
        ::chmod((dir->path() / "shut").c_str(), 0);
    }

    EXPECT_FALSE(fs::exists(fs::symlink_status(inner)));
    EXPECT_EQ(modeOf(file), 0400u);
    EXPECT_EQ(modeOf(folder), 0500u);
    EXPECT_TRUE(fs::exists(folder / "kept"));
    ::chmod(folder.c_str(), 0700);
}

}  // namespace
