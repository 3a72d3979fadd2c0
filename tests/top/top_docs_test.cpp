// tallyrow-top's documents state its facts: --help's environment and exit
// statuses are the guide's tables, the man page carries its sections and
// every variable, and the package carries the program and its library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/docs_tables.h"
#include "support/subprocess.h"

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

}  // namespace
