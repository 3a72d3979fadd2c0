// DOS path mapping and the directory search, against a small tree in a
// temporary directory that drive C: is mapped to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks how DOS path names and wildcard searches resolve against a host file system that tells
// upper from lower case. The fixture fills a small tree and points drive C: at it through an
// environment variable. The tests then call the mapping and search functions and compare host
// paths, error numbers, found flags and time stamps. Environment and working directory belong to
// the whole process, so two scope guards change them and put the old state back when their scope
// ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        // The text is copied before setenv, which may invalidate the pointer getenv returned.
        // hadOld_ keeps a variable set to "" apart from an unset one, so the first is restored and
        // the second removed.
        if (old != nullptr) old_ = old, hadOld_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadOld_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, when its own scope ends.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers here pass string
    // literals.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

class ScopedCwd {
public:
    // old_ is initialised before the body runs, so it holds the directory that was current before
    // the change.
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

// Sets a file's modification time to a local date and time.
void setLocalMtime(const fs::path& p, int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // With -1 mktime works out whether daylight saving applies on that date; a fixed 0 would move
    // summer times by an hour in zones that have it.
    t.tm_isdst = -1;
    // utimensat takes the access time first and the modification time second; both get the same
    // moment.
    timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Packs the date into the high 16 bits and the time into the low 16. For 2024-03-15 13:45:31 the
// date is 44<<9 | 3<<5 | 15 = 0x586F and the time 13<<11 | 45<<5 | 15 = 0x6DAF. Seconds are stored
// in steps of two, so 31 is kept as 15 and means 30. The year must be 1980 or later, or the
// unsigned subtraction wraps.
std::uint32_t dosStamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second) {
    return ((year - 1980) << 9 | month << 5 | day) << 16 | (hour << 11 | minute << 5 | second / 2);
}

class FilePaths : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.write("BBS/DATA/USERS.DAT", "u");
        tmp.write("BBS/DATA/talrow.pcb", "c");
        // Two names that fit BBS*.DAT let the stamp test see which match is taken.
        tmp.write("BBS/DATA/bbs1.dat", "1");
        tmp.write("BBS/DATA/bbs2.dat", "2");
        fs::create_directories(tmp.path() / "BBS/DATA/SUBDIR");
        // Three spellings of one name can only exist side by side where the host file system is
        // case-sensitive.
        tmp.write("DUP/aa.txt", "lower");
        tmp.write("DUP/AA.TXT", "upper");
        tmp.write("DUP/Aa.txt", "mixed");
        for (const char* d : {"DUP/data", "DUP/Data", "DUP/DATA"}) fs::create_directories(tmp.path() / d);
        tmp.write("notes.txt", "n");
    }

    // An empty argument gives the tree's root with no slash after it, which is what the drive root
    // rows expect.
    std::string at(const std::string& relative) const {
        return relative.empty() ? tmp.str() : tmp.str() + "/" + relative;
    }

    testkit::TempDir tmp;
    // Must stay below tmp: members are initialised in order of declaration, and this one reads
    // tmp's path.
    ScopedEnv driveC{"TALLYROW_DRIVE_C", tmp.str()};
};

TEST_F(FilePaths, MapsDosPathsToHostPaths) {
    ScopedEnv driveE("TALLYROW_DRIVE_E", tmp.str() + "/");
    // A drive variable that is set but empty counts as unmapped, hence error 3 in the D: row.
    ScopedEnv unmapped("TALLYROW_DRIVE_D", "");
    struct Row {
        const char* name;
        const char* dos;
        const char* expected;  // relative to the tree; nullptr when `error` is expected
        int error;
    };
    // Components that exist take the host's spelling, while a missing last one keeps the spelling
    // given. An exact match comes first, then the lowest name in byte order: aA.TXT has no exact
    // match, and AA.TXT sorts before Aa.txt and aa.txt because 'A' is 0x41 and 'a' 0x61. Only the
    // last component may be missing.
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
        // No row expects this text, so a call that returns 0 without setting host fails the
        // comparison.
        std::string host = "unchanged";
        int error = platform::mapPath(row.dos, host);
        EXPECT_EQ(error, row.error);
        if (row.expected != nullptr) {
            EXPECT_EQ(host, at(row.expected));
        }
    }
}

TEST_F(FilePaths, PathsWithoutDriveAreAbsoluteOrRelativeToCwd) {
    std::string dosRoot = tmp.str();
    // Gives the tree's absolute path in DOS spelling, without a drive letter.
    for (char& c : dosRoot) c = c == '/' ? '\\' : c;
    std::string host;
    ASSERT_EQ(platform::mapPath(dosRoot + "\\bbs\\data\\USERS.DAT", host), 0);
    EXPECT_EQ(host, at("BBS/DATA/USERS.DAT"));

    ScopedCwd cwd(tmp.path() / "BBS");
    // A relative path stays relative: the result has the host's spelling but no directory put
    // before it.
    ASSERT_EQ(platform::mapPath("data\\users.dat", host), 0);
    EXPECT_EQ(host, "DATA/USERS.DAT");
    ASSERT_EQ(platform::mapPath("TALROW.INI", host), 0);
    EXPECT_EQ(host, "TALROW.INI");
    // ".." is kept as it is, and the name after it is looked up in the parent directory without
    // regard to case.
    ASSERT_EQ(platform::mapPath("..\\NOTES.TXT", host), 0);
    EXPECT_EQ(host, "../notes.txt");
}

TEST_F(FilePaths, FindFirstFindsRegularFilesOnly) {
    // A FIFO exists by name but is neither a regular file nor a directory; the link below shows
    // that the search judges a link by its target.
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
        EXPECT_EQ(platform::findFirst(row.dos, platform::attributeArchive, stamp), row.found);
    }
    std::uint32_t stamp = 0;
    // The directory refused above under the archive attribute is found once directories are asked
    // for.
    EXPECT_TRUE(platform::findFirst("C:\\BBS\\DATA\\SUBDIR", platform::attributeDirectory, stamp));
}

TEST_F(FilePaths, FindFirstWildcardsMatchAsInDos) {
    struct Row {
        const char* file;
        const char* pattern;
        bool found;
    };
    // Base name and extension are matched separately and without regard to case. The split is at
    // the last dot, so a.b.c has the extension c. A missing extension counts as empty, which is
    // why both *. and *.* accept README.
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
        // Each row gets its own directory, W0, W1 and so on. In a shared one, the README of one
        // row would match the "*" of the next, which must find nothing.
        std::string dir = std::string("W").append(std::to_string(n++));
        tmp.write(dir + "/" + row.file, "x");
        std::uint32_t stamp = 0;
        EXPECT_EQ(platform::findFirst("C:\\" + dir + "\\" + row.pattern, platform::attributeArchive, stamp),
                  row.found);
    }
}

TEST_F(FilePaths, FindFirstStampIsPackedLocalModificationTime) {
    fs::path users = tmp.path() / "BBS/DATA/USERS.DAT";
    setLocalMtime(users, 2024, 3, 15, 13, 45, 31);
    std::uint32_t stamp = 0;
    ASSERT_TRUE(platform::findFirst("C:\\BBS\\DATA\\USERS.DAT", platform::attributeArchive, stamp));
    EXPECT_EQ(stamp, dosStamp(2024, 3, 15, 13, 45, 31));
    // The literal also checks dosStamp, which could otherwise share a mistake with the code under
    // test.
    EXPECT_EQ(stamp, 0x586F6DAFu);  // the same, spelt out

    // Of several matches the first in byte order is taken.
    setLocalMtime(tmp.path() / "BBS/DATA/bbs1.dat", 2001, 12, 31, 23, 59, 58);
    // The dates differ so that the stamp shows which file was taken: bbs1.dat sorts first,
    // although bbs2.dat is older.
    setLocalMtime(tmp.path() / "BBS/DATA/bbs2.dat", 1999, 1, 2, 3, 4, 6);
    ASSERT_TRUE(platform::findFirst("C:\\BBS\\DATA\\BBS*.DAT", platform::attributeArchive, stamp));
    EXPECT_EQ(stamp, dosStamp(2001, 12, 31, 23, 59, 58));

    // Before 1980 DOS has no date: the earliest one it has.
    setLocalMtime(users, 1975, 6, 1, 12, 0, 0);
    ASSERT_TRUE(platform::findFirst("C:\\BBS\\DATA\\USERS.DAT", platform::attributeArchive, stamp));
    // Month and day count from 1, so this stamp is 0x00210000 and not 0.
    EXPECT_EQ(stamp, dosStamp(1980, 1, 1, 0, 0, 0));
}

}  // namespace
