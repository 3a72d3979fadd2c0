// The failure seam: the n-th counted host call fails with a chosen error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "file_fixtures.h"

namespace {

using namespace filetest;
using testkit::readFile;

TEST_F(Files, SeamFailsTheNthCallWithTheChosenError) {
    tmp.write("USERS.DAT", records(2, 10));
    std::vector<std::uint8_t> record(10);
    platform::RecordFile file;

    platform::failHostCall(1, 5);
    EXPECT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 5);
    ASSERT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 0);

    platform::failHostCall(2, 100);
    EXPECT_EQ(file.read(record), 0);
    EXPECT_EQ(file.read(record), 100);
    EXPECT_EQ(platform::hostCallCount(), 4u);
}

TEST_F(Files, SeamComesFromTheEnvironment) {
    tmp.write("USERS.DAT", records(2, 10));
    ::setenv("TALLYROW_FAIL_CALL", "2:42", 1);
    platform::resetFileServices();
    std::vector<std::uint8_t> record(10);
    platform::RecordFile file;
    ASSERT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 0);
    EXPECT_EQ(file.read(record), 42);
    EXPECT_EQ(file.read(record), 0);
    ::unsetenv("TALLYROW_FAIL_CALL");
}

}  // namespace
