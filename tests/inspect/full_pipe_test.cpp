// tallyrow-inspect with standard output and error one full pipe nobody
// reads: the run never waits on its own failure line, and a signal ends it.
#include <gtest/gtest.h>

#include "support/full_pipe.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"

namespace {

TEST(InspectFullPipe, NoRunWaitsOnALineNobodyReads) {
    testkit::TempDir dir;
    testkit::Launch writing;
    writing.program = TALLYROW_INSPECT_BINARY;
    writing.args = {dir.write("USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP")})).string()};
    testkit::Launch failing = writing;
    failing.args = {(dir.path() / "missing" / "USERS.DAT").string()};
    testkit::expectNoWaitOnAFullPipe(writing, failing, 1);
}

}  // namespace
