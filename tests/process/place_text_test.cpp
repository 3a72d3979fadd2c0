// The place of a run-time error at a file: one form for every step of the
// run, what the program was doing and the file as it names it.
#include <gtest/gtest.h>

#include <string>

#include "process/runtime.h"

namespace {

TEST(PlaceText, StepAndNameInOneForm) {
    using host::Operation;
    const struct {
        Operation step;
        std::string name, place;
    } rows[] = {
        {Operation::open, "C:\\TOLVEN\\CONFIG.1", "open C:\\TOLVEN\\CONFIG.1"},
        {Operation::read, "record 151 of C:\\TOLVEN\\STRS\\STRS1.1", "read record 151 of C:\\TOLVEN\\STRS\\STRS1.1"},
        {Operation::close, "chart file", "close chart file"},
        {Operation::write, "chart file", "write chart file"},
        {Operation::create, "C:\\TOLVEN\\DATA\\talrow.pcb", "create C:\\TOLVEN\\DATA\\talrow.pcb"},
        {Operation::open, "capture file C:\\TOLVEN\\CAP\\TOLCAP.1", "open capture file C:\\TOLVEN\\CAP\\TOLCAP.1"},
        {Operation::list, "C:\\TOLVEN\\DATA\\SXDOOR.1", "search for C:\\TOLVEN\\DATA\\SXDOOR.1"},
        {Operation::none, "data path \\OUT of C:\\TOLVEN\\CONFIG.1", "data path \\OUT of C:\\TOLVEN\\CONFIG.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.place);
        EXPECT_EQ(process::placeText(row.step, row.name), row.place);
    }
}

// The stop writes the place it builds, whatever the host call behind the
// error was: a close that failed at its last write still says close.
TEST(PlaceTextDeathTest, TheStopWritesThePlace) {
    host::FileError error = host::hostFailure(host::Operation::write, ENOSPC);
    EXPECT_EXIT(process::runtimeError(error, host::Operation::close, "chart file"), ::testing::ExitedWithCode(101),
                "^Runtime error 101 at close chart file\n$");
    error = host::located(host::hostFailure(host::Operation::stat, EIO), "/srv/bbs/TOLVEN/STRS");
    EXPECT_EXIT(process::runtimeError(error, host::Operation::open, "C:\\TOLVEN\\STRS\\STRS1.1"),
                ::testing::ExitedWithCode(5), "^Runtime error 5 at open C:\\\\TOLVEN\\\\STRS\\\\STRS1\\.1\n$");
}

}  // namespace
