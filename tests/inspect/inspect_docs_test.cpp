// tallyrow-inspect's --help and the sysop's guide list the same exit statuses.
#include <gtest/gtest.h>

#include "support/docs_tables.h"
#include "support/subprocess.h"

namespace {

TEST(InspectDocs, HelpListsTheGuidesExitCodes) {
    const testkit::RunResult help = testkit::run(TALLYROW_INSPECT_BINARY, {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const testkit::Names codes = testkit::helpSection(help.out, "Exit status:");
    EXPECT_EQ(codes, testkit::exitCodeTable("tallyrow-inspect"));
    // Named here too, so an empty list on both sides fails.
    EXPECT_EQ(codes, (testkit::Names{"0", "1", "2", "203"}));
}

}  // namespace
