// Which folders of another account's configuration lie inside the BBS tree:
// the path's text decides (drive C: is the test's folder, TOLVEN is
// C:\TOLVEN or a folder elsewhere); nothing is created or opened. The links
// on the way are the whole runs' cases (tests/chart/bbs_tree_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_fixtures.h"
#include "process/runtime.h"
#include "files/tree_bounds.h"

namespace {

using namespace filetest;

TEST_F(Files, FoldersInsideAndOutsideTheTree) {
    fs::create_directories(tmp.path() / "TOLVEN" / "DATA");
    testkit::TempDir elsewhere;
    fs::create_directories(elsewhere.path() / "HOME" / "DATA");
    const std::string outside = "outside the BBS tree (the mapped drives' folders and TOLVEN's)";
    struct Row {
        const char* name;
        std::string home;
        std::string folder;
        std::string refusedAt;  // the host path named, "" when inside
    };
    const std::vector<Row> rows{
        {"the data folder", "C:\\TOLVEN", "C:\\TOLVEN\\DATA", ""},
        {"any letter case", "C:\\TOLVEN", "c:\\tolven\\data", ""},
        {"the drive's own folder", "C:\\TOLVEN", "C:", ""},
        {"\"..\" that stays inside", "C:\\TOLVEN", "C:\\TOLVEN\\DATA\\..\\DATA", ""},
        {"host-absolute inside", "C:\\TOLVEN", tmp.str() + "/TOLVEN/DATA", ""},
        {"a drive without a folder: its mapping says so", "C:\\TOLVEN", "D:\\DATA", ""},
        {"TOLVEN's tree off the drives", elsewhere.str() + "/HOME", elsewhere.str() + "/HOME/DATA", ""},
        {"empty: the files are \\NAME, the host's root", "C:\\TOLVEN", "", "/"},
        {"the host's root", "C:\\TOLVEN", "\\", "/"},
        {"host-absolute elsewhere", "C:\\TOLVEN", "/etc", "/etc"},
        {"climbing out of the drive", "C:\\TOLVEN", "C:\\..\\x", tmp.path().parent_path().string() + "/x"},
        {"climbing out of TOLVEN off the drives", elsewhere.str() + "/HOME", elsewhere.str() + "/HOME/../../x",
         elsewhere.path().parent_path().string() + "/x"},
        {"\"..\" past the host's root", "C:\\TOLVEN", "C:\\..\\..\\..\\..\\..\\..\\..\\..\\etc", "/etc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const host::FileError e = files::checkInsideTree(fileHost, row.home, row.folder);
        if (row.refusedAt.empty()) {
            EXPECT_FALSE(e) << e.hostPath << ": " << e.reason;
            continue;
        }
        EXPECT_EQ(e.number, host::errPathNotFound);
        EXPECT_EQ(e.hostPath, row.refusedAt);
        EXPECT_EQ(e.reason, outside);
    }
}

}  // namespace
