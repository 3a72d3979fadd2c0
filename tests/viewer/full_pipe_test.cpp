// tallyrow-view with standard output and error one full pipe nobody reads:
// the run never waits on its own failure line, and a signal ends it.
#include <gtest/gtest.h>

#include "support/full_pipe.h"
#include "support/temp_dir.h"

namespace {

TEST(ViewFullPipe, NoRunWaitsOnALineNobodyReads) {
    testkit::TempDir dir;
    testkit::Launch writing;
    writing.program = TALLYROW_VIEW_BINARY;
    writing.args = {dir.write("talrow.pcb", "@X1FTop uploaders\r\n  1. SYSOP\r\n").string()};
    testkit::Launch failing = writing;
    failing.args = {(dir.path() / "missing.pcb").string()};
    testkit::expectNoWaitOnAFullPipe(writing, failing, 1);
}

}  // namespace
