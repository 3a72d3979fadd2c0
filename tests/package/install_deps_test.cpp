// scripts/install-deps.sh run by a user who cannot install: a missing tool
// of single test cases lets the run go on, naming what is skipped; a
// missing package of the build stops it. dpkg-query is a stand-in of the
// test's own that reports the packages of MISSING as not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

TEST(InstallDeps, AUserWithoutRootRunsTheTestsThatNeedNoMissingTool) {
    testkit::TempDir dir;
    // A copy of the script, where the unprivileged user may read it.
    fs::copy_file(fs::path(TALLYROW_SOURCE_DIR) / "scripts/install-deps.sh", dir.path() / "install-deps.sh");
    dir.write("bin/dpkg-query",
              "#!/bin/sh\n"
              "for p in $MISSING; do [ \"$p\" = \"$3\" ] && exit 1; done\n"
              "printf 'install ok installed'\n");
    ::chmod((dir.path() / "bin/dpkg-query").c_str(), 0755);
    testkit::handOverTree(dir.path());
    struct Row {
        const char* purpose;
        const char* missing;
        int exitCode;
        const char* said;  // on standard error; "" for nothing
    } rows[] = {
        {"test", "", 0, ""},
        {"test", "strace", 0,
         "missing package strace (run this script as root to install it): skipped: the order of a run's host calls "
         "and the kill at the chart's rename\n"},
        {"test", "e2fsprogs tmux", 0, "skipped: the terminal cases\n"},
        {"test", "libgtest-dev strace", 1, "missing packages: libgtest-dev strace (run this script as root"},
        {"test", "cmake", 1, "missing packages: cmake "},
        {"package", "lintian", 1, "missing packages: lintian "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.purpose) + " without " + row.missing);
        testkit::RunOptions options;
        options.unprivileged = true;
        options.env["PATH"] = (dir.path() / "bin").string() + ":/usr/bin:/bin";
        options.env["MISSING"] = row.missing;
        const testkit::RunResult r =
            testkit::run("/bin/bash", {(dir.path() / "install-deps.sh").string(), row.purpose}, options);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (std::string(row.said).empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "");
    }
}

// The README's paragraph on the two commands names every package the
// script installs for them, so a sysop who installs them by hand misses none.
TEST(InstallDeps, TheReadmeNamesEveryPackageOfTheTests) {
    const std::string script = testkit::readFile(fs::path(TALLYROW_SOURCE_DIR) / "scripts/install-deps.sh");
    const std::string readme = testkit::readFile(fs::path(TALLYROW_SOURCE_DIR) / "README.md");
    const std::size_t from = readme.find("Both scripts first install");
    ASSERT_NE(from, std::string::npos);
    const std::string paragraph = readme.substr(from, readme.find("\n\n", from) - from);
    std::size_t named = 0;
    for (const char* list : {"\nbuild=(", "\ntest_build=(", "\ntest_tools=("}) {
        SCOPED_TRACE(list + 1);
        const std::size_t at = script.find(list);
        ASSERT_NE(at, std::string::npos);
        const std::size_t start = at + std::string(list).size();
        std::istringstream words(script.substr(start, script.find(')', start) - start));
        for (std::string package; words >> package; ++named)
            EXPECT_NE(paragraph.find(package), std::string::npos) << package;
    }
    EXPECT_GE(named, 10u);
}

}  // namespace
