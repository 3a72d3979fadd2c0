// The inspector's open for reading only: regular files only, never waiting on
// a FIFO, and every open and read through the counted host calls, so the
// failure seam reaches them as it reaches the record files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_fixtures.h"
#include "files/read_only_file.h"

namespace {

using namespace filetest;

class ReadOnlyFiles : public Files {};

TEST_F(ReadOnlyFiles, OpensRegularFilesOnlyAndReadsThem) {
    tmp.write("DATA/USERS.DAT", "ABCDEF");
    ::mkfifo((tmp.path() / "DATA" / "FIFO.DAT").c_str(), 0644);
    struct Row {
        const char* name;
        const char* path;
        int error;
    } rows[] = {
        {"regular file", "C:\\DATA\\USERS.DAT", 0},
        {"letter case as DOS folds it", "C:\\data\\users.dat", 0},
        {"missing file", "C:\\DATA\\NONE.DAT", 2},
        {"missing directory", "C:\\NONE\\USERS.DAT", 3},
        {"directory", "C:\\DATA", 5},
        {"FIFO, refused without waiting", "C:\\DATA\\FIFO.DAT", 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        files::ReadOnlyFile file;
        EXPECT_EQ(file.open(fileHost, r.path).number, r.error);
        if (r.error != 0) continue;
        EXPECT_EQ(file.size(), 6u);
        std::vector<std::uint8_t> bytes(4);
        std::size_t got = 0;
        EXPECT_EQ(file.readFull(bytes, got).number, 0);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ABCD");
        EXPECT_EQ(file.readFull(bytes, got).number, 100);  // two bytes left
        EXPECT_EQ(got, 2u);
    }
}

TEST_F(ReadOnlyFiles, TheFailureSeamReachesOpenAndRead) {
    tmp.write("USERS.DAT", "ABCDEF");
    {
        fileHost.failCall(1, 4);
        files::ReadOnlyFile file;
        EXPECT_EQ(file.open(fileHost, "C:\\USERS.DAT").number, 4);
    }
    {
        fileHost.failCall(2, 100);
        files::ReadOnlyFile file;
        ASSERT_EQ(file.open(fileHost, "C:\\USERS.DAT").number, 0);
        std::vector<std::uint8_t> bytes(4);
        std::size_t got = 0;
        EXPECT_EQ(file.read(bytes, got).number, 100);
        EXPECT_EQ(got, 0u);
    }
}

}  // namespace
