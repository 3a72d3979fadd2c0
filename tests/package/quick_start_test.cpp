// The README's lines for trying the package and its quick start, run as
// written by /bin/sh with the programs of this build first on PATH: the
// sample tree from the package's description, then a BBS standing in for
// /srv/bbs checked with --check, charted once and shown. Only the paths
// change, and `sudo -u bbs` goes (the test's user stands in for the account).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/docs_tables.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = TALLYROW_SOURCE_DIR;

using testkit::replaceAll;

// The lines of the `sh` blocks of the README's section `heading` (a list
// item's block is indented: the indent goes).
std::vector<std::string> readmeSection(const std::string& heading) {
    const std::string readme = testkit::readDoc("README.md");
    const std::size_t start = readme.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const std::string section = readme.substr(start + 1, readme.find("\n## ", start + 1) - start - 1);
    std::vector<std::string> lines;
    bool fenced = false;
    std::istringstream in(section);
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.rfind("```", 0) == 0) {
            fenced = line == "```sh";
            continue;
        }
        if (fenced) lines.push_back(line);
    }
    return lines;
}

struct Shell {
    testkit::TempDir bin;
    Shell() {
        const std::vector<std::pair<const char*, std::string>> programs = {
            {"tallyrow", TALLYROW_BINARY},
            {"tallyrow-view", TALLYROW_VIEW_BINARY},
            {"tallyrow-inspect", TALLYROW_INSPECT_FOR_PACKAGE},
            {"tallyrow-top", TALLYROW_TOP_FOR_PACKAGE},
            {"tallyrow-sample-bbs", TALLYROW_SAMPLE_BINARY}};
        for (const auto& [name, binary] : programs) fs::create_symlink(binary, bin.path() / name);
    }
    testkit::RunResult run(const std::string& line) const {
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.env["PATH"] = bin.str() + ":/usr/bin:/bin";
        return testkit::run("/bin/sh", {"-c", line}, options);
    }
};

TEST(QuickStart, TheReadmesLinesForThePackagesSampleRunAsWritten) {
    const std::vector<std::string> lines = readmeSection("## Trying it from the package");
    ASSERT_EQ(lines.size(), 3u);
    const Shell shell;
    testkit::TempDir tmp;  // /tmp
    for (std::string line : lines) {
        // /tmp/ first: the source tree itself may lie under /tmp (CI's clones).
        line = replaceAll(line, "/tmp/", tmp.str() + "/");
        line = replaceAll(line, "/usr/share/doc/tallyrow/examples/bbs.txt", (source / "sample/bbs.txt").string());
        const testkit::RunResult r = shell.run(line);
        EXPECT_EQ(r.exitCode, 0) << line << "\n" << r.out << r.err;
    }
    const std::string chart = testkit::readFile(tmp.path() / "bbs/TOLVEN/DATA/talrow.pcb");
    EXPECT_NE(chart.find("@CLS@"), std::string::npos);
}

TEST(QuickStart, TheReadmesQuickStartChecksChartsAndShowsATree) {
    const std::vector<std::string> lines = readmeSection("## Quick start for a sysop");
    ASSERT_EQ(lines.size(), 3u);
    const Shell shell;
    testkit::TempDir srv;  // /srv/bbs
    ASSERT_EQ(testkit::run(TALLYROW_SAMPLE_BINARY, {(source / "sample/bbs.txt").string(), srv.str() + "/TOLVEN"})
                  .exitCode,
              0);
    std::vector<testkit::RunResult> results;
    for (std::string line : lines) {
        ASSERT_NE(line.find("/srv/bbs"), std::string::npos) << line;
        line = replaceAll(line, "sudo -u bbs ", "");
        line = replaceAll(line, "/srv/bbs", srv.str());
        results.push_back(shell.run(line));
    }
    // --check: the run's outcome on the last line (the sample's notes above it).
    const std::string check = results[0].out;
    const std::string last = check.substr(check.rfind('\n', check.size() - 2) + 1);
    EXPECT_EQ(last, "run: exit 0, chart " + srv.str() + "/TOLVEN/DATA/talrow.pcb written with its footer\n") << check;
    EXPECT_EQ(results[1].exitCode, 0) << results[1].out << results[1].err;
    EXPECT_EQ(results[2].exitCode, 0) << results[2].err;
    EXPECT_NE(results[2].out.find("Upload"), std::string::npos) << results[2].out;
}

}  // namespace
