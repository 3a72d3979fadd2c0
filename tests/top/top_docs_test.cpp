// tallyrow-top's documents state its facts: --help's environment and exit
// statuses are the guide's tables, the man page carries its sections and
// every variable, and the package carries the program and its library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/docs_tables.h"
#include "support/subprocess.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

TEST(TopDocs, HelpListsTheGuidesVariablesAndExitCodes) {
    const testkit::RunResult help = testkit::run(TALLYROW_TOP_BINARY, {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_EQ(testkit::helpSection(help.out, "Environment:"), testkit::docTable("docs/top-lists.md", "## Environment of tallyrow-top"));
    EXPECT_EQ(testkit::helpSection(help.out, "Exit status:"), testkit::exitCodeTable("tallyrow-top"));
}

TEST(TopDocs, ManPageCarriesItsSectionsAndEveryVariable) {
    const fs::path page = fs::path(TALLYROW_BUILD_DIR) / "man" / "tallyrow-top.1.gz";
    if (!fs::exists(page)) GTEST_SKIP() << "built without help2man";
    const testkit::RunResult text = testkit::run("/bin/sh", {"-c", "gzip -dc \"$0\"", page.string()});
    ASSERT_EQ(text.exitCode, 0) << page;
    for (const char* section : {".SH FILES", ".SH ENVIRONMENT", ".SH \"EXIT STATUS\"", ".SH \"SEE ALSO\"", "\n75\n"})
        EXPECT_NE(text.out.find(section), std::string::npos) << section;
    const testkit::RunResult help = testkit::run(TALLYROW_TOP_BINARY, {"--help"});
    for (const std::string& name : testkit::helpSection(help.out, "Environment:"))
        EXPECT_NE(text.out.find(name), std::string::npos) << name;
}

// The failure line the man page shows is the one a run writes, the tree's
// path read as /srv/bbs.
TEST(TopDocs, ManPagesFailureLineIsTheRunsOwn) {
    const fs::path page = fs::path(TALLYROW_BUILD_DIR) / "man" / "tallyrow-top.1.gz";
    if (!fs::exists(page)) GTEST_SKIP() << "built without help2man";
    std::string text = testkit::run("/bin/sh", {"-c", "gzip -dc \"$0\"", page.string()}).out;
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);

    toptest::TopBbs bbs;
    bbs.setUsers({{"ANNA", 500, 5, 9, 1, 20.0}});
    const std::string tree = fs::weakly_canonical(bbs.dir.path()).string();
    const testkit::RunResult r = bbs.top({"--exclude", tree + "/top-exclude.txt", "1", "w.pcb"});
    ASSERT_EQ(r.exitCode, 2) << r.err;
    std::string line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    for (std::size_t at = line.find(tree); at != std::string::npos; at = line.find(tree, at)) line.replace(at, tree.size(), "/srv/bbs");
    EXPECT_NE(text.find("\n" + line), std::string::npos) << line;
}

}  // namespace
