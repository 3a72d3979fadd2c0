// The documentation states the programs' facts: the environment variables and
// exit codes of --help are the README's tables, --version is the GNU form
// with the one project version, the man pages carry their sections, and the
// README's picture is what tallyrow-view draws for the sample chart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/docs_tables.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using testkit::helpSection;
using testkit::Names;
using testkit::readmeTable;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string readme() { return testkit::readFile(fs::path(TALLYROW_SOURCE_DIR) / "README.md"); }

std::string helpOf(const std::string& program) {
    testkit::RunResult r = testkit::run(program, {"--help"});
    EXPECT_EQ(r.exitCode, 0) << program;
    return r.out;
}

TEST(DocsAgree, TallyrowHelpListsTheReadmesVariablesAndExitCodes) {
    const std::string help = helpOf(TALLYROW_BINARY);
    const Names variables = helpSection(help, "Environment:");
    const Names codes = helpSection(help, "Exit status:");
    EXPECT_EQ(variables, readmeTable("### Environment"));
    EXPECT_EQ(codes, readmeTable("### Exit codes"));
    // The ones a sysop needs most, so an empty table on both sides fails too.
    for (const char* name : {"TOLVEN", "TALLYROW_ROWS", "TALLYROW_HEAP", "TALLYROW_FOSSIL", "TALLYROW_FOSSIL_PORT<n>",
                             "TALLYROW_IO_TRACE", "TERM", "NO_COLOR"}) {
        EXPECT_EQ(variables.count(name), 1u) << name;
    }
    for (const char* code : {"0", "1", "2", "3", "5", "100", "101", "203", "204"}) EXPECT_EQ(codes.count(code), 1u) << code;
}

TEST(DocsAgree, ViewerHelpListsTheReadmesVariablesAndExitCodes) {
    const std::string help = helpOf(TALLYROW_VIEW_BINARY);
    EXPECT_EQ(helpSection(help, "Environment:"), readmeTable("### Environment of tallyrow-view"));
    EXPECT_EQ(helpSection(help, "Exit status:"), readmeTable("### Exit codes of tallyrow-view"));
    EXPECT_EQ(helpSection(help, "Exit status:"), (Names{"0", "1", "2", "203"}));
}

TEST(DocsAgree, EveryProgramsVersionIsTheGnuFormWithTheProjectVersion) {
    for (const std::string program : {"tallyrow", "tallyrow-view", "tallyrow-sample-bbs"}) {
        SCOPED_TRACE(program);
        const std::string binary = program == "tallyrow"        ? TALLYROW_BINARY
                                   : program == "tallyrow-view" ? TALLYROW_VIEW_BINARY
                                                                : TALLYROW_SAMPLE_BINARY;
        testkit::RunResult r = testkit::run(binary, {"--version"});
        EXPECT_EQ(r.exitCode, 0);
        const std::vector<std::string> text = lines(r.out);
        ASSERT_GE(text.size(), 3u) << r.out;
        EXPECT_EQ(text[0], program + " (Tallyrow) " TALLYROW_PROJECT_VERSION);
        EXPECT_EQ(text[1], "Copyright (C) 2026 Tallyrow Authors.");
        EXPECT_EQ(text[2], "License MIT: <https://opensource.org/licenses/MIT>.");
        testkit::RunResult help = testkit::run(binary, {"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
    }
    // The changelog's newest entry is the same version.
    const std::string changelog = testkit::readFile(fs::path(TALLYROW_SOURCE_DIR) / "changelog");
    EXPECT_EQ(changelog.rfind("tallyrow (" TALLYROW_PROJECT_VERSION ") ", 0), 0u) << changelog.substr(0, 80);
}

TEST(DocsAgree, ManPagesCarryTheirSectionsAndEveryVariable) {
    if (!TALLYROW_MAN_PAGES) GTEST_SKIP() << "built without help2man";
    const Names variables = helpSection(helpOf(TALLYROW_BINARY), "Environment:");
    for (const std::string program : {"tallyrow", "tallyrow-view", "tallyrow-sample-bbs"}) {
        SCOPED_TRACE(program);
        const fs::path page = fs::path(TALLYROW_BUILD_DIR) / "man" / (program + ".1.gz");
        testkit::RunResult text = testkit::run("/bin/sh", {"-c", "gzip -dc \"$0\"", page.string()});
        ASSERT_EQ(text.exitCode, 0) << page;
        for (const char* section : {".SH FILES", ".SH ENVIRONMENT", ".SH \"EXIT STATUS\"", ".SH \"SEE ALSO\""}) {
            EXPECT_NE(text.out.find(section), std::string::npos) << section;
        }
        if (program == "tallyrow") {
            for (const std::string& name : variables) EXPECT_NE(text.out.find(name), std::string::npos) << name;
            for (const char* code : {"\n203\n", "\n204\n"}) EXPECT_NE(text.out.find(code), std::string::npos) << code;
        }
    }
}

// The README's picture: the sample BBS's chart, drawn by tallyrow-view --png.
// scripts/sample-picture.sh redraws it.
TEST(DocsAgree, ReadmePictureIsTheSampleChartAsDrawn) {
    EXPECT_NE(readme().find("](docs/sample-chart.png)"), std::string::npos);
    testkit::TempDir dir;
    auto made = testkit::run(TALLYROW_SAMPLE_BINARY,
                             {std::string(TALLYROW_SOURCE_DIR) + "/sample/bbs.txt", (dir.path() / "TOLVEN").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = dir.str();
    options.env = {{"TALLYROW_DRIVE_C", dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
    auto chart = testkit::run(TALLYROW_BINARY, {"1"}, options);
    ASSERT_EQ(chart.exitCode, 0) << chart.err;
    const fs::path png = dir.path() / "chart.png";
    auto drawn = testkit::run(TALLYROW_VIEW_BINARY,
                              {"--png", png.string(), (dir.path() / "TOLVEN/DATA/talrow.pcb").string()});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_TRUE(testkit::readFile(png) == testkit::readFile(fs::path(TALLYROW_SOURCE_DIR) / "docs/sample-chart.png"))
        << "docs/sample-chart.png is out of date: run scripts/sample-picture.sh";
}

}  // namespace
