// The directory search: what it finds, DOS wildcards, the packed stamp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/file_fixtures.h"

namespace {

using namespace filetest;
using testkit::readFile;

// Sets a file's modification time to a local date and time.
void setLocalMtime(const fs::path& p, int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::uint32_t dosStamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second) {
    return ((year - 1980) << 9 | month << 5 | day) << 16 | (hour << 11 | minute << 5 | second / 2);
}

TEST_F(FilePaths, FindFirstFindsRegularFilesOnly) {
    ASSERT_EQ(::mkfifo((tmp.path() / "BBS/DATA/PIPE").c_str(), 0600), 0);
    fs::create_symlink(tmp.path() / "BBS/DATA/USERS.DAT", tmp.path() / "BBS/DATA/LINK.DAT");
    struct Row {
        const char* name;
        const char* dos;
        bool found;
    };
    const Row rows[] = {
        {"exact name", "C:\\BBS\\DATA\\USERS.DAT", true},
        {"other case", "c:\\bbs\\data\\Users.Dat", true},
        {"doubled backslash", "C:\\BBS\\DATA\\\\USERS.DAT", true},
        {"star extension", "C:\\BBS\\DATA\\*.DAT", true},
        {"question mark", "C:\\BBS\\DATA\\BBS?.DAT", true},
        {"no match", "C:\\BBS\\DATA\\BBS?.TXT", false},
        {"link to a regular file", "C:\\BBS\\DATA\\LINK.DAT", true},
        {"missing file", "C:\\BBS\\DATA\\CONFIG.3", false},
        {"directory by name", "C:\\BBS\\DATA\\SUBDIR", false},
        {"directory by wildcard", "C:\\BBS\\DATA\\SUB*", false},
        {"FIFO", "C:\\BBS\\DATA\\PIPE", false},
        {"directory not found", "C:\\BBS\\MISSING\\*.*", false},
        {"file used as a directory", "C:\\notes.txt\\*.*", false},
        {"unmapped drive", "Q:\\*.*", false},
        {"no name", "C:\\BBS\\DATA\\", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint32_t stamp = 0;
        EXPECT_EQ(files::findFirst(fileHost, row.dos, files::attributeArchive, stamp), row.found);
    }
    std::uint32_t stamp = 0;
    EXPECT_TRUE(files::findFirst(fileHost, "C:\\BBS\\DATA\\SUBDIR", files::attributeDirectory, stamp));
}

TEST_F(FilePaths, FindFirstWildcardsMatchAsInDos) {
    struct Row {
        const char* file;
        const char* pattern;
        bool found;
    };
    const Row rows[] = {
        {"FILE.TXT", "FILE?.TXT", true},  // '?' also matches the end of the name
        {"FILE1.TXT", "FILE?.TXT", true},
        {"FILE12.TXT", "FILE?.TXT", false},
        {"users.dat", "U*.D?T", true},
        {"ABC.TXT", "A*Z.TXT", true},  // what follows '*' is ignored
        {"ABC.TXT", "?BC.T*", true},
        {"ABC.TXT", "?BD.T*", false},
        {"README", "*", true},
        {"README.TXT", "*", false},  // '*' alone: names without an extension
        {"README.TXT", "*.*", true},
        {"README", "*.*", true},
        {"README", "*.", true},
        {"a.b.c", "*.C", true},
        {"CONFIG.3", "CONFIG.*", true},
        {"CONFIG.3", "CONFIG.?", true},
        {"CONFIG.31", "CONFIG.?", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " ~ " + row.pattern);
        std::string dir = std::string("W").append(std::to_string(n++));
        tmp.write(dir + "/" + row.file, "x");
        std::uint32_t stamp = 0;
        EXPECT_EQ(files::findFirst(fileHost, "C:\\" + dir + "\\" + row.pattern, files::attributeArchive, stamp),
                  row.found);
    }
}

TEST_F(FilePaths, FindFirstStampIsPackedLocalModificationTime) {
    fs::path users = tmp.path() / "BBS/DATA/USERS.DAT";
    setLocalMtime(users, 2024, 3, 15, 13, 45, 31);
    std::uint32_t stamp = 0;
    ASSERT_TRUE(files::findFirst(fileHost, "C:\\BBS\\DATA\\USERS.DAT", files::attributeArchive, stamp));
    EXPECT_EQ(stamp, dosStamp(2024, 3, 15, 13, 45, 31));
    EXPECT_EQ(stamp, 0x586F6DAFu);  // the same, spelt out

    // Of several matches the first in byte order is taken.
    setLocalMtime(tmp.path() / "BBS/DATA/bbs1.dat", 2001, 12, 31, 23, 59, 58);
    setLocalMtime(tmp.path() / "BBS/DATA/bbs2.dat", 1999, 1, 2, 3, 4, 6);
    ASSERT_TRUE(files::findFirst(fileHost, "C:\\BBS\\DATA\\BBS*.DAT", files::attributeArchive, stamp));
    EXPECT_EQ(stamp, dosStamp(2001, 12, 31, 23, 59, 58));

    // Before 1980 DOS has no date: the earliest one it has.
    setLocalMtime(users, 1975, 6, 1, 12, 0, 0);
    ASSERT_TRUE(files::findFirst(fileHost, "C:\\BBS\\DATA\\USERS.DAT", files::attributeArchive, stamp));
    EXPECT_EQ(stamp, dosStamp(1980, 1, 1, 0, 0, 0));
}

}  // namespace
