// DOS path mapping, against a small tree in a temporary directory that drive
// C: is mapped to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_fixtures.h"

namespace {

using namespace filetest;
using testkit::readFile;

TEST_F(FilePaths, MapsDosPathsToHostPaths) {
    ScopedDrive driveE(fileHost, 'E', tmp.str() + "/");
    ScopedDrive unmapped(fileHost, 'D', "");
    struct Row {
        const char* name;
        const char* dos;
        const char* expected;  // relative to the tree; nullptr when `error` is expected
        int error;
    };
    const Row rows[] = {
        {"exact names", "C:\\BBS\\DATA\\USERS.DAT", "BBS/DATA/USERS.DAT", 0},
        {"case-insensitive picks", "c:\\bbs\\Data\\users.dat", "BBS/DATA/USERS.DAT", 0},
        {"lower-case file found by upper-case name", "C:\\BBS\\DATA\\TALROW.PCB", "BBS/DATA/talrow.pcb", 0},
        {"drive without separator", "C:BBS\\DATA", "BBS/DATA", 0},
        {"trailing backslash", "C:\\BBS\\DATA\\", "BBS/DATA", 0},
        {"doubled backslashes", "C:\\\\BBS\\\\\\DATA\\\\USERS.DAT", "BBS/DATA/USERS.DAT", 0},
        {"forward slashes", "C:/BBS/DATA/USERS.DAT", "BBS/DATA/USERS.DAT", 0},
        {"drive root", "C:", "", 0},
        {"drive root with separator", "C:\\", "", 0},
        {"mapping with trailing slash", "E:\\BBS", "BBS", 0},
        {"new file spelt as given", "C:\\bbs\\data\\NewChart.Pcb", "BBS/DATA/NewChart.Pcb", 0},
        {"missing last directory kept as spelt", "C:\\BBS\\Missing\\", "BBS/Missing", 0},
        {"exact match wins over others", "C:\\DUP\\aa.txt", "DUP/aa.txt", 0},
        {"first case-insensitive match in byte order", "C:\\DUP\\aA.TXT", "DUP/AA.TXT", 0},
        {"directory duplicates, byte order", "C:\\DUP\\dATA\\x", "DUP/DATA/x", 0},
        {"directory duplicates, exact", "C:\\DUP\\Data\\x", "DUP/Data/x", 0},
        {"unmapped drive", "D:\\BBS", nullptr, 3},
        {"missing directory component", "C:\\MISSING\\USERS.DAT", nullptr, 3},
        {"file used as a directory", "C:\\notes.txt\\USERS.DAT", nullptr, 3},
        {"empty path", "", nullptr, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string host = "unchanged";
        int error = files::mapPath(fileHost, row.dos, host).number;
        EXPECT_EQ(error, row.error);
        if (row.expected != nullptr) {
            EXPECT_EQ(host, at(row.expected));
        }
    }
}

TEST_F(FilePaths, PathsWithoutDriveAreAbsoluteOrRelativeToCwd) {
    std::string dosRoot = tmp.str();
    for (char& c : dosRoot) c = c == '/' ? '\\' : c;
    std::string host;
    ASSERT_EQ(files::mapPath(fileHost, dosRoot + "\\bbs\\data\\USERS.DAT", host).number, 0);
    EXPECT_EQ(host, at("BBS/DATA/USERS.DAT"));

    ScopedCwd cwd(tmp.path() / "BBS");
    ASSERT_EQ(files::mapPath(fileHost, "data\\users.dat", host).number, 0);
    EXPECT_EQ(host, "DATA/USERS.DAT");
    ASSERT_EQ(files::mapPath(fileHost, "TALROW.INI", host).number, 0);
    EXPECT_EQ(host, "TALROW.INI");
    ASSERT_EQ(files::mapPath(fileHost, "..\\NOTES.TXT", host).number, 0);
    EXPECT_EQ(host, "../notes.txt");
}

}  // namespace
