// The predicting host answers every call that would change a file as the
// host would, and changes nothing: the tree is byte for byte as it was after
// each case, what the run would have done is in its record, and the names
// its renames and removals changed read so to the run's later looks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/predicting_host.h"
#include "host/real_host.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

// A real host whose file systems have `free` bytes left.
class SmallDisk final : public host::RealHost {
public:
    explicit SmallDisk(std::uint64_t free) : free_(free) {}
    int freeSpace(const char*, std::uint64_t& bytes) const override {
        bytes = free_;
        return 0;
    }

private:
    std::uint64_t free_;
};

bool mentions(const host::PredictingHost& h, const std::string& text) {
    for (const std::string& change : h.changes())
        if (change.find(text) != std::string::npos) return true;
    return false;
}

TEST(PredictingHost, AnswersAsTheHostAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const host::PredictingHost&, const std::string& dir)> run;
    };
    const std::vector<Case> cases{
        {"a new file is created, written, renamed over an old one",
         [](const host::PredictingHost& h, const std::string& dir) {
             const int fd = h.open((dir + "/new.tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(h.write(fd, "hello", 5), 5);
             struct stat st {};
             ASSERT_EQ(h.descriptorStatus(fd, st), 0);
             EXPECT_EQ(st.st_size, 5);
             EXPECT_EQ(h.close(fd), 0);
             // The name is there for the run, and nowhere else.
             EXPECT_EQ(h.status((dir + "/new.tmp").c_str(), st), 0);
             ASSERT_EQ(h.renameAt(AT_FDCWD, (dir + "/new.tmp").c_str(), AT_FDCWD, (dir + "/old.txt").c_str()), 0);
             EXPECT_NE(h.status((dir + "/new.tmp").c_str(), st), 0);
             ASSERT_EQ(h.status((dir + "/old.txt").c_str(), st), 0);
             EXPECT_EQ(st.st_size, 5);
             EXPECT_TRUE(mentions(h, "create " + dir + "/new.tmp"));
             EXPECT_TRUE(mentions(h, "rename " + dir + "/new.tmp to " + dir + "/old.txt"));
         }},
        {"a file the name is taken for is refused with EEXIST",
         [](const host::PredictingHost& h, const std::string& dir) {
             EXPECT_LT(h.open((dir + "/old.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), 0);
             EXPECT_EQ(errno, EEXIST);
         }},
        {"a record file opened for reading and writing reads its bytes, its writes are kept",
         [](const host::PredictingHost& h, const std::string& dir) {
             const int fd = h.open((dir + "/old.txt").c_str(), O_RDWR, 0);
             ASSERT_GE(fd, 0);
             char bytes[8] = {};
             EXPECT_EQ(h.read(fd, bytes, sizeof bytes), 3);
             EXPECT_EQ(std::string(bytes, 3), "OLD");
             EXPECT_EQ(h.writeAt(fd, "NEW", 3, 0), 3);
             EXPECT_EQ(h.truncate(fd, 0), 0);
             EXPECT_EQ(h.close(fd), 0);
             EXPECT_TRUE(mentions(h, "open " + dir + "/old.txt for writing"));
         }},
        {"a removal and a cut are recorded",
         [](const host::PredictingHost& h, const std::string& dir) {
             const int fd = h.open((dir + "/old.txt").c_str(), O_WRONLY | O_TRUNC, 0);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(h.close(fd), 0);
             EXPECT_EQ(h.unlinkAt(AT_FDCWD, (dir + "/old.txt").c_str(), 0), 0);
             struct stat st {};
             EXPECT_NE(h.linkStatus((dir + "/old.txt").c_str(), st), 0);
             EXPECT_EQ(h.unlinkAt(AT_FDCWD, (dir + "/old.txt").c_str(), 0), -1);
             EXPECT_EQ(errno, ENOENT);
             EXPECT_TRUE(mentions(h, "cut " + dir + "/old.txt to 0 bytes"));
             EXPECT_TRUE(mentions(h, "remove " + dir + "/old.txt"));
         }},
        {"an unnamed file linked under a name in its directory",
         [](const host::PredictingHost& h, const std::string& dir) {
             const int dirFd = h.open(dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
             ASSERT_GE(dirFd, 0);
             const int fd = h.openAt(dirFd, ".", O_TMPFILE | O_WRONLY, 0600);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(h.write(fd, "x", 1), 1);
             EXPECT_EQ(h.linkAt(fd, "", dirFd, "made.txt", AT_EMPTY_PATH), 0);
             EXPECT_EQ(h.linkAt(fd, "", dirFd, "old.txt", AT_EMPTY_PATH), -1);
             EXPECT_EQ(errno, EEXIST);
             struct stat st {};
             EXPECT_EQ(h.statusAt(dirFd, "made.txt", st, 0), 0);
             h.close(fd);
             h.close(dirFd);
         }},
        {"a folder that is not there", [](const host::PredictingHost& h, const std::string& dir) {
             EXPECT_LT(h.open((dir + "/gone/new.txt").c_str(), O_WRONLY | O_CREAT, 0644), 0);
             EXPECT_EQ(errno, ENOENT);
         }},
        {"a FIFO without a reader", [](const host::PredictingHost& h, const std::string& dir) {
             EXPECT_LT(h.open((dir + "/fifo").c_str(), O_WRONLY | O_NONBLOCK, 0), 0);
             EXPECT_EQ(errno, ENXIO);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        dir.write("old.txt", "OLD");
        ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
        host::RealHost real;
        host::PredictingHost predicting(real);
        const auto before = testkit::treeListing(dir.path());
        c.run(predicting, dir.str());
        EXPECT_EQ(testkit::treeListing(dir.path()), before);
    }
}

// Writes past the free space fail as the host's would, with ENOSPC.
TEST(PredictingHost, AWritePastTheFreeSpaceFails) {
    testkit::TempDir dir;
    SmallDisk disk(10);
    host::PredictingHost predicting(disk);
    const int fd = predicting.open((dir.str() + "/chart").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(predicting.write(fd, "0123456789", 10), 10);
    EXPECT_EQ(predicting.write(fd, "!", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    predicting.close(fd);
    EXPECT_FALSE(fs::exists(dir.path() / "chart"));
}

// What the permissions refuse, they refuse here too: a folder that takes no
// new file, a file this user may not write, a removal in a folder it may
// not write.
TEST(PredictingHost, RefusesWhatThePermissionsRefuse) {
    testkit::TempDir dir;
    dir.write("ro/file.txt", "kept");
    dir.write("rw/mine.txt", "mine");
    fs::permissions(dir.path() / "ro" / "file.txt", fs::perms::owner_read);
    testkit::asUnprivilegedUser(dir.path(), [&] {
        fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        host::RealHost real;
        host::PredictingHost predicting(real);
        const std::string ro = (dir.path() / "ro").string();
        EXPECT_LT(predicting.open((ro + "/new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), 0);
        EXPECT_EQ(errno, EACCES);
        EXPECT_LT(predicting.open((ro + "/file.txt").c_str(), O_RDWR, 0), 0);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(predicting.unlinkAt(AT_FDCWD, (ro + "/file.txt").c_str(), 0), -1);
        EXPECT_EQ(errno, EACCES);
        const int fd = predicting.open((dir.path() / "rw" / "new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE(fd, 0);
        predicting.close(fd);
        EXPECT_FALSE(fs::exists(dir.path() / "rw" / "new.txt"));
        fs::permissions(dir.path() / "ro", fs::perms::owner_all);
    });
}

// In a sticky directory another account's entry is not this user's to take
// away or replace, write permission or not. Root only: the entry must
// belong to another account than the one the case runs as.
TEST(PredictingHost, TheStickyBitKeepsAnotherAccountsEntry) {
    if (::geteuid() != 0) GTEST_SKIP() << "an entry of another account needs root to make";
    testkit::TempDir dir;
    dir.write("shared/roots.txt", "root's");
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.path() / "shared", fs::perms::all | fs::perms::sticky_bit);
    testkit::TempDir mine;
    testkit::asUnprivilegedUser(mine.path(), [&] {
        host::RealHost real;
        host::PredictingHost predicting(real);
        const std::string shared = (dir.path() / "shared").string();
        EXPECT_EQ(predicting.unlinkAt(AT_FDCWD, (shared + "/roots.txt").c_str(), 0), -1);
        EXPECT_EQ(errno, EPERM);
        const int fd = predicting.open((shared + "/mine.tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        predicting.close(fd);
        EXPECT_EQ(predicting.renameAt(AT_FDCWD, (shared + "/mine.tmp").c_str(), AT_FDCWD, (shared + "/roots.txt").c_str()),
                  -1);
        EXPECT_EQ(errno, EPERM);
    });
    EXPECT_EQ(testkit::readFile(dir.path() / "shared" / "roots.txt"), "root's");
    EXPECT_FALSE(fs::exists(dir.path() / "shared" / "mine.tmp"));
}

}  // namespace
