// The documentation states the programs' facts: the environment variables and
// exit codes of --help are the guide's tables, --version is the GNU form
// with the one project version, the man pages carry their sections, the
// README's picture is what tallyrow-view draws for the sample chart, and
// every link of the guide leads to a page and a heading that are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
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
using testkit::docTable;
using testkit::exitCodeTable;

const std::string guide = "docs/sysop-guide.md";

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

TEST(DocsAgree, TallyrowHelpListsTheGuidesVariablesAndExitCodes) {
    const std::string help = helpOf(TALLYROW_BINARY);
    const Names variables = helpSection(help, "Environment:");
    const Names codes = helpSection(help, "Exit status:");
    EXPECT_EQ(variables, docTable(guide, "## Environment of tallyrow"));
    EXPECT_EQ(codes, exitCodeTable("tallyrow"));
    // The ones a sysop needs most, so an empty table on both sides fails too.
    for (const char* name : {"TOLVEN", "TALLYROW_ROWS", "TALLYROW_HEAP", "TALLYROW_FOSSIL", "TALLYROW_FOSSIL_PORT<n>",
                             "TALLYROW_IO_TRACE", "TERM", "NO_COLOR"}) {
        EXPECT_EQ(variables.count(name), 1u) << name;
    }
    for (const char* code : {"0", "1", "2", "3", "5", "100", "101", "203", "204"}) EXPECT_EQ(codes.count(code), 1u) << code;
}

TEST(DocsAgree, ViewerHelpListsTheGuidesVariablesAndExitCodes) {
    const std::string help = helpOf(TALLYROW_VIEW_BINARY);
    EXPECT_EQ(helpSection(help, "Environment:"), docTable(guide, "## Environment of tallyrow-view"));
    EXPECT_EQ(helpSection(help, "Exit status:"), exitCodeTable("tallyrow-view"));
    EXPECT_EQ(helpSection(help, "Exit status:"), (Names{"0", "1", "2", "203"}));
}

TEST(DocsAgree, SampleMakerHelpListsTheGuidesExitCodes) {
    const std::string help = helpOf(TALLYROW_SAMPLE_BINARY);
    EXPECT_EQ(helpSection(help, "Exit status:"), exitCodeTable("tallyrow-sample-bbs"));
    EXPECT_EQ(helpSection(help, "Exit status:"), (Names{"0", "1", "2"}));
}

// A heading's anchor as the page's link names it: lower case, punctuation
// but '-' and '_' dropped, each blank a '-'.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        if (c == ' ') anchor += '-';
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return anchor;
}

// The headings of a page below its title, fenced blocks left out.
std::vector<std::string> headingsOf(const std::string& text) {
    std::vector<std::string> headings;
    bool fenced = false;
    for (const std::string& line : lines(text)) {
        if (line.find("```") != std::string::npos) fenced = !fenced;
        if (!fenced && line.rfind("##", 0) == 0) headings.push_back(line.substr(line.find(' ') + 1));
    }
    return headings;
}

// Each page of docs/ opens with its contents, one entry per heading in
// order; every relative link of the README and the pages names a file that
// is there and, after a '#', one of that page's headings.
TEST(DocsAgree, EveryLinkOfTheGuideLeadsToAPageAndAHeading) {
    const fs::path source = TALLYROW_SOURCE_DIR;
    const std::vector<std::string> pages = {"README.md",          "docs/sysop-guide.md",  "docs/top-lists.md",
                                            "docs/files-and-accounts.md", "docs/architecture.md", "docs/development.md"};
    const std::regex link(R"(\]\(([^)#\s]*)(#[^)\s]*)?\))");
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const std::string text = testkit::readDoc(page);
        if (page != "README.md") {
            const std::size_t at = text.find("Contents:\n\n");
            ASSERT_NE(at, std::string::npos);
            EXPECT_LT(at, text.find("\n## ")) << "the contents come first";
            std::vector<std::string> entries;
            for (const std::string& line : lines(text.substr(at + 11, text.find("\n\n", at + 11) - at - 11))) {
                const std::size_t open = line.find("](#");
                if (open != std::string::npos) entries.push_back(line.substr(open + 3, line.size() - open - 4));
            }
            std::vector<std::string> anchors;
            for (const std::string& heading : headingsOf(text)) anchors.push_back(anchorOf(heading));
            EXPECT_EQ(entries, anchors);
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1].str();
            const std::string anchor = (*it)[2].matched ? (*it)[2].str().substr(1) : "";
            if (target.rfind("http", 0) == 0) continue;
            const fs::path file = target.empty() ? source / page : (source / page).parent_path() / target;
            ASSERT_TRUE(fs::is_regular_file(file)) << (*it)[0];
            if (anchor.empty()) continue;
            std::vector<std::string> anchors;
            for (const std::string& heading : headingsOf(testkit::readFile(file))) anchors.push_back(anchorOf(heading));
            EXPECT_TRUE(std::find(anchors.begin(), anchors.end(), anchor) != anchors.end()) << "no heading for " << (*it)[0];
        }
    }
    // The README's contents name every page.
    const std::string readme = testkit::readDoc("README.md");
    for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_NE(readme.find("](" + pages[i] + ")"), std::string::npos) << pages[i];
}

TEST(DocsAgree, EveryProgramsVersionIsTheGnuFormWithTheProjectVersion) {
    for (const std::string program :
         {"tallyrow", "tallyrow-view", "tallyrow-sample-bbs", "tallyrow-inspect", "tallyrow-top"}) {
        SCOPED_TRACE(program);
        const std::string binary = program == "tallyrow"           ? TALLYROW_BINARY
                                   : program == "tallyrow-view"    ? TALLYROW_VIEW_BINARY
                                   : program == "tallyrow-inspect" ? TALLYROW_INSPECT_FOR_PACKAGE
                                   : program == "tallyrow-top"     ? TALLYROW_TOP_FOR_PACKAGE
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
