// tallyrow-top with standard output and error one full pipe nobody reads:
// the run never waits on its own failure line, and a signal ends it.
#include <gtest/gtest.h>

#include "support/full_pipe.h"
#include "top/top_bbs.h"

namespace {

TEST(TopFullPipe, NoRunWaitsOnALineNobodyReads) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"SYSOP", 1234567, 12, 7}, {"NIGHT OWL", 5000, 3, 2}});
    testkit::Launch writing;
    writing.program = TALLYROW_TOP_BINARY;
    writing.args = {"1", "-"};
    writing.env = {{"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_DRIVE_C", bbs.dir.str()}};
    writing.workingDirectory = bbs.dir.str();
    // A tree without USERS.DAT: the run-time error's stop.
    const toptest::TopBbs empty;
    testkit::Launch failing = writing;
    failing.args = {"1", "LIST"};
    failing.env["TALLYROW_DRIVE_C"] = empty.dir.str();
    failing.workingDirectory = empty.dir.str();
    testkit::expectNoWaitOnAFullPipe(writing, failing, 2);
}

}  // namespace
