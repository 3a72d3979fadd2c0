// The failure seam reaches the listing of a folder a DOS name's letter case is
// looked up in and the close of a file written in place: each is a counted
// call, its injected failure comes back as the open's or the close's error,
// naming the host path, and a name spelt as on disk lists nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/read_only_file.h"
#include "files/text_file.h"
#include "support/file_fixtures.h"

namespace {

using namespace filetest;

class SeamReach : public Files {};

TEST_F(SeamReach, EachLetterCaseListingIsACountedCall) {
    tmp.write("DATA/USERS.DAT", "ABCDEF");
    struct Row {
        const char* path;
        unsigned listings;  // folders listed before the open
        const char* listed;  // the first name looked up by listing
    } rows[] = {
        {"C:\\DATA\\USERS.DAT", 0, ""},
        {"C:\\DATA\\users.dat", 1, "DATA/users.dat"},
        {"C:\\data\\users.dat", 2, "data"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        fileHost.resetCalls();
        {
            files::ReadOnlyFile file;
            ASSERT_EQ(file.open(fileHost, r.path).number, 0);
        }
        EXPECT_EQ(fileHost.callCount(), r.listings + 1);  // and the open
        if (r.listings == 0) continue;
        // The first listing failing: the open stops there with the host's
        // reason and the name it was looking up.
        fileHost.resetCalls();
        fileHost.failCall(1, 5, EIO);
        files::ReadOnlyFile file;
        const host::FileError e = file.open(fileHost, r.path);
        EXPECT_EQ(e.number, 5);
        EXPECT_EQ(e.hostError, EIO);
        EXPECT_EQ(e.hostPath, (tmp.path() / r.listed).string());
        EXPECT_EQ(fileHost.callCount(), 1u) << "the open went on after the failed listing";
    }
}

TEST_F(SeamReach, TheCloseOfAFileWrittenInPlaceIsACountedCall) {
    // Spelt as on disk, so no listing comes before the create.
    tmp.write("OUT.TXT", "old");
    unsigned calls = 0;
    {
        files::TextFile file;
        ASSERT_EQ(file.create(fileHost, "C:\\OUT.TXT").number, 0);
        ASSERT_EQ(file.write("line\r\n").number, 0);
        ASSERT_EQ(file.close().number, 0);
        calls = fileHost.callCount();
    }
    ASSERT_EQ(calls, 3u);  // the create, the write, the close
    for (const int error : {101, 5}) {
        SCOPED_TRACE(error);
        fileHost.resetCalls();
        fileHost.failCall(calls, error, EIO);
        files::TextFile file;
        ASSERT_EQ(file.create(fileHost, "C:\\OUT.TXT").number, 0);
        ASSERT_EQ(file.write("line\r\n").number, 0);
        const host::FileError e = file.close();
        EXPECT_EQ(e.number, error);
        EXPECT_EQ(e.hostPath, (tmp.path() / "OUT.TXT").string());
        EXPECT_FALSE(file.isOpen());
        // The descriptor is gone all the same: nothing is closed twice.
        EXPECT_EQ(file.close().number, 0);
        EXPECT_EQ(fileHost.callCount(), calls);
    }
}

}  // namespace
