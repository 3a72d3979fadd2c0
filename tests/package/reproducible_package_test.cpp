// The package of one commit is the same bytes however often it is made: its
// file times and man page dates are the commit's (or the changelog's), not
// the clock's. Two packages made from this build a second apart are
// compared byte for byte, and a man page made twice likewise;
// scripts/reproducible.sh compares two whole builds. Then what the package
// carries for the README and its guide, and what its maintainer scripts do.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = TALLYROW_SOURCE_DIR;

bool buildTreeWritable() { return ::access(TALLYROW_BUILD_DIR, W_OK) == 0; }
bool have(const char* tool) { return testkit::run("/bin/sh", {"-c", std::string("command -v ") + tool}).exitCode == 0; }

std::string sh(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return testkit::run("/bin/sh", all).out;
}

// The commit's time, as the build takes it; "" outside a git checkout.
std::string commitEpoch() {
    if (!have("git") || !fs::exists(source / ".git")) return "";
    std::string out = sh("git -C \"$0\" log -1 --format=%ct", {source.string()});
    return out.substr(0, out.find('\n'));
}

fs::path makePackage(const fs::path& dir) {
    testkit::RunOptions inBuild;
    inBuild.workingDirectory = TALLYROW_BUILD_DIR;
    // Whatever the caller's environment says: the package takes its time itself.
    inBuild.env["SOURCE_DATE_EPOCH"] = "\x01unset";
    const testkit::RunResult r =
        testkit::run(TALLYROW_CPACK_COMMAND, {"-G", "DEB", "-B", dir.string(), "--config", "CPackConfig.cmake"}, inBuild);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".deb") return entry.path();
    return {};
}

TEST(ReproduciblePackage, TwoPackagesOfOneBuildAreTheSameBytes) {
    if (!have("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed (Debian: dpkg)";
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir first, second;
    const fs::path a = makePackage(first.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const fs::path b = makePackage(second.path());
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(testkit::readFile(a), testkit::readFile(b)) << sh("sha256sum \"$0\" \"$1\"", {a.string(), b.string()});

    // Every file time in the package is the commit's.
    const std::string epoch = commitEpoch();
    if (epoch.empty()) return;
    const std::string times =
        sh("dpkg-deb --fsys-tarfile \"$0\" | tar -tv --full-time --numeric-owner | awk '{print $4 \"T\" $5}' | "
           "sort -u",
           {a.string()});
    const std::string expected = sh("TZ=UTC0 date -d \"@$0\" +%Y-%m-%dT%H:%M:%S", {epoch});
    EXPECT_EQ(times, expected);
}

TEST(ReproduciblePackage, AManPageMadeTwiceIsTheSameWithTheCommitsDate) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    testkit::TempDir dir;
    std::vector<std::string> pages;
    for (const char* name : {"one.1", "two.1"}) {
        testkit::RunOptions options;
        options.env["SOURCE_DATE_EPOCH"] = "\x01unset";
        const std::string help2man = sh("command -v help2man");
        const testkit::RunResult r = testkit::run(
            TALLYROW_CMAKE_COMMAND,
            {"-DHELP2MAN=" + help2man.substr(0, help2man.find('\n')), "-DGZIP=", "-DPROGRAM=" + testkit::tallyrowBinary(),
             "-DNAME=tallyrow", "-DSUMMARY=weekly chart", "-DVERSION=" TALLYROW_PROJECT_VERSION,
             "-DINCLUDE=" + (source / "docs/man/tallyrow.h2m").string(), "-DOUTPUT=" + (dir.path() / name).string(),
             "-DTALLYROW_SOURCE=" + source.string(), "-P", (source / "cmake/man_page.cmake").string()},
            options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        pages.push_back(testkit::readFile(dir.path() / name));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    EXPECT_EQ(pages[0], pages[1]);
    const std::string epoch = commitEpoch();
    if (epoch.empty()) return;
    // help2man dates the page with the month of SOURCE_DATE_EPOCH.
    const std::string month = sh("TZ=UTC0 LC_ALL=C date -d \"@$0\" '+%B %Y'", {epoch});
    const std::string th = pages[0].substr(pages[0].find(".TH "), pages[0].find('\n', pages[0].find(".TH ")) -
                                                                       pages[0].find(".TH "));
    EXPECT_NE(th.find(month.substr(0, month.find('\n'))), std::string::npos) << th;
}

// The files the README's links name (its picture, the pages of docs/) and
// those the pages' links name, as they stand in the source.
TEST(ReproduciblePackage, CarriesTheReadmesPictureAndPagesWhereItsLinksPoint) {
    if (!have("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed (Debian: dpkg)";
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir out, unpacked;
    const fs::path deb = makePackage(out.path());
    ASSERT_FALSE(deb.empty());
    ASSERT_EQ(testkit::run("/bin/sh", {"-c", "dpkg-deb -x \"$0\" \"$1\"", deb.string(), unpacked.str()}).exitCode, 0);
    const fs::path doc = unpacked.path() / "usr/share/doc/tallyrow";
    std::vector<fs::path> pages = {"README.md"}, targets;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string text = testkit::readFile(doc / pages[i]);
        for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            const std::string link = text.substr(at + 2, text.find_first_of(")#", at + 2) - at - 2);
            if (link.empty() || link.rfind("http", 0) == 0) continue;
            const fs::path target = (pages[i].parent_path() / link).lexically_normal();
            if (std::find(targets.begin(), targets.end(), target) != targets.end()) continue;
            targets.push_back(target);
            if (target.extension() == ".md") pages.push_back(target);
        }
    }
    for (const char* expected : {"docs/sample-chart.png", "docs/sysop-guide.md", "docs/top-lists.md",
                                 "docs/files-and-accounts.md", "docs/architecture.md", "docs/development.md"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), fs::path(expected)), targets.end()) << expected;
    for (const fs::path& target : targets) {
        ASSERT_TRUE(fs::is_regular_file(doc / target)) << target;
        EXPECT_EQ(testkit::readFile(doc / target), testkit::readFile(source / target)) << target;
    }
}

// postinst and postrm with a systemctl of the test's own first on PATH: it
// is called to reload, and only where systemd runs; a failing systemctl
// fails no install.
TEST(ReproduciblePackage, MaintainerScriptsReloadOnlyWhereSystemdRuns) {
    const bool systemdRuns = fs::is_directory("/run/systemd/system");
    testkit::TempDir dir;
    const fs::path calls = dir.path() / "calls";
    dir.write("bin/systemctl", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\nexit 1\n");
    ::chmod((dir.path() / "bin/systemctl").c_str(), 0755);
    struct Row {
        const char* script;
        const char* argument;
        bool reloads;
    } rows[] = {{"postinst", "configure", true}, {"postinst", "abort-upgrade", false}, {"postrm", "remove", true},
                {"postrm", "purge", true},        {"postrm", "upgrade", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.script) + " " + row.argument);
        fs::remove(calls);
        testkit::RunOptions options;
        options.env["PATH"] = (dir.path() / "bin").string() + ":/usr/bin:/bin";
        const testkit::RunResult r =
            testkit::run("/bin/sh", {(source / "docs/package" / row.script).string(), row.argument}, options);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(fs::exists(calls) ? testkit::readFile(calls) : "",
                  row.reloads && systemdRuns ? "--system daemon-reload\n" : "");
    }
}

}  // namespace
