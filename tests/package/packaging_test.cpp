// The install rules and the Debian package, run against this build tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Installing and packaging write into the build tree (the install manifest,
// CPack's preinstall step). A run on a copy of the build as another user
// (CI's run as nobody) has the tree read-only and leaves these to the run
// that owns it.
bool buildTreeWritable() { return ::access(TALLYROW_BUILD_DIR, W_OK) == 0; }

TEST(Packaging, InstallPutsProgramsAndManPagesUnderThePrefix) {
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir prefix;
    testkit::RunResult result =
        testkit::run(TALLYROW_CMAKE_COMMAND, {"--install", TALLYROW_BUILD_DIR, "--prefix", prefix.str()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const char* program : {"tallyrow", "tallyrow-view", "tallyrow-inspect", "tallyrow-sample-bbs"}) {
        SCOPED_TRACE(program);
        fs::path binary = prefix.path() / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(binary));
        EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
        if (TALLYROW_MAN_PAGES) {
            EXPECT_TRUE(fs::is_regular_file(prefix.path() / "share/man/man1" / (std::string(program) + ".1.gz")));
        }
    }
    // The installed viewer runs on its own.
    testkit::RunResult version = testkit::run((prefix.path() / "bin/tallyrow-view").string(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
}

TEST(Packaging, DebianPackageDeclaresTheRendererLibrary) {
    testkit::RunResult dpkgDeb = testkit::run("/bin/sh", {"-c", "command -v dpkg-deb"});
    if (dpkgDeb.exitCode != 0) GTEST_SKIP() << "dpkg-deb is not installed";
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir out;
    testkit::RunOptions inBuild;
    inBuild.workingDirectory = TALLYROW_BUILD_DIR;
    testkit::RunResult result = testkit::run(
        TALLYROW_CPACK_COMMAND, {"-G", "DEB", "-B", out.str(), "--config", "CPackConfig.cmake"}, inBuild);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << result.out;
    testkit::RunResult fields = testkit::run("/bin/sh", {"-c", "dpkg-deb -f \"$0\" Package Depends", deb.string()});
    EXPECT_NE(fields.out.find("Package: tallyrow\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libansilove1"), std::string::npos) << fields.out;
    testkit::RunResult files = testkit::run("/bin/sh", {"-c", "dpkg-deb -c \"$0\"", deb.string()});
    EXPECT_NE(files.out.find("./usr/bin/tallyrow-view"), std::string::npos) << files.out;
    EXPECT_NE(files.out.find("./usr/bin/tallyrow\n"), std::string::npos) << files.out;
    EXPECT_NE(files.out.find("./usr/bin/tallyrow-inspect"), std::string::npos) << files.out;
}

TEST(Packaging, DebianPackageCarriesTheTopListsAndTheirLibrary) {
    testkit::RunResult dpkgDeb = testkit::run("/bin/sh", {"-c", "command -v dpkg-deb"});
    if (dpkgDeb.exitCode != 0) GTEST_SKIP() << "dpkg-deb is not installed";
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir out;
    testkit::RunOptions inBuild;
    inBuild.workingDirectory = TALLYROW_BUILD_DIR;
    testkit::RunResult result = testkit::run(
        TALLYROW_CPACK_COMMAND, {"-G", "DEB", "-B", out.str(), "--config", "CPackConfig.cmake"}, inBuild);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << result.out;
    testkit::RunResult fields = testkit::run("/bin/sh", {"-c", "dpkg-deb -f \"$0\" Depends", deb.string()});
    EXPECT_NE(fields.out.find("libsqlite3-0"), std::string::npos) << fields.out;
    testkit::RunResult files = testkit::run("/bin/sh", {"-c", "dpkg-deb -c \"$0\"", deb.string()});
    EXPECT_NE(files.out.find("./usr/bin/tallyrow-top\n"), std::string::npos) << files.out;
    if (TALLYROW_MAN_PAGES) {
        EXPECT_NE(files.out.find("./usr/share/man/man1/tallyrow-top.1.gz"), std::string::npos) << files.out;
    }
}

}  // namespace
