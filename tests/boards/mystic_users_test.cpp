// Mystic's users.dat read from RecUser records built from named fields.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_host.h"
#include "board_users_support.h"
#include "boards/board_users.h"
#include "boards/mystic_users.h"
#include "support/mystic_user_builder.h"
#include "support/temp_dir.h"

namespace {

using boards::Kind;
using Builder = testkit::MysticUserBuilder;

std::string bytesOf(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct BaseCase {
    const char* what;
    std::string file;
    std::vector<std::string> expected;
    std::int64_t skipped = 0;
};

TEST(MysticUsers, TableOfUserBasesGivesTheBoardsUsers) {
    std::string cutFile = bytesOf(testkit::mysticUsersFile({Builder().handle("ONE").uploadKb(1), Builder().handle("TWO")}));
    cutFile.resize(cutFile.size() - 100);
    const std::vector<BaseCase> cases = {
        {"every counter from its own offset, kilobytes as bytes; the fields beside them are not read",
         bytesOf(testkit::mysticUsersFile({Builder().handle("TOM").realName("Thomas").city("Boston, MA").calls(77)
                                               .callsToday(5).uploads(12).uploadKb(300).downloads(65535)
                                               .downloadsToday(9).downloadKb(4294967295u).downloadKbToday(8)
                                               .posts(31).security(20)})),
         {"#1 TOM | Boston, MA | cp437 | ub=307200 uf=12 calls=77 df=65535 db=4398046510080 |"}},
        {"a deleted user is skipped and keeps its number's place",
         bytesOf(testkit::mysticUsersFile({Builder().handle("ANN").uploadKb(1), Builder().handle("GONE").uploadKb(9).deleted(),
                                           Builder().handle("BOB").uploadKb(2)})),
         {"#1 ANN |  | cp437 | ub=1024 uf=0 calls=0 df=0 db=0 |", "#3 BOB |  | cp437 | ub=2048 uf=0 calls=0 df=0 db=0 |"}},
        {"the sysop at level 255, a locked-out user kept inactive, a guest-named account an ordinary user",
         bytesOf(testkit::mysticUsersFile({Builder().handle("SYSOP").security(255), Builder().handle("COSYSOP").security(254),
                                           Builder().handle("Guest").security(10), Builder().handle("AWAY").lockedOut(),
                                           Builder().handle("NEGATIVE").security(-1)})),
         {"#1 SYSOP |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | sysop",
          "#2 COSYSOP |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#3 Guest |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#4 AWAY |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#5 NEGATIVE |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"CP437 names as stored, a UTF-8 looking one too",
         bytesOf(testkit::mysticUsersFile({Builder().handle("J\x94RG").city("K\x99LN"), Builder().handle("J\xC3\xB6rg")})),
         {"#1 J\x94RG | K\x99LN | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#2 J\xC3\xB6rg |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"a record with no handle holds no user; the permanent index is not the number",
         bytesOf(testkit::mysticUsersFile({Builder().uploadKb(5), Builder().handle("REAL").permanentIndex(900)})),
         {"#2 REAL |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"a length byte beyond its field is damage: that record skipped, the next read",
         bytesOf(testkit::mysticUsersFile({Builder().handle("BAD", 31), Builder().handle("CITY").city("X", 26),
                                           Builder().handle("FINE")})),
         {"#3 FINE |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}, 2},
        {"the full handle of 30 bytes", bytesOf(testkit::mysticUsersFile({Builder().handle(std::string(30, 'N'))})),
         {"#1 " + std::string(30, 'N') + " |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"a truncated file: the last record cut short is skipped", cutFile,
         {"#1 ONE |  | cp437 | ub=1024 uf=0 calls=0 df=0 db=0 |"}, 1},
        {"a file shorter than one record holds no user", std::string(100, 'x'), {}, 1},
        {"an empty file has no user", "", {}},
    };
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const auto path = dir.write("data/users.dat", c.file);
        const boards_test::Read r = boards_test::readAll(Kind::mystic, path.string());
        EXPECT_FALSE(r.failure) << r.failure.damage;
        EXPECT_EQ(r.users, c.expected);
        EXPECT_EQ(r.notes.skipped, c.skipped) << r.notes.firstSkip;
    }
}

TEST(MysticUsers, RecordWrittenWhileReadIsReadAgain) {
    testkit::TempDir dir;
    const auto path =
        dir.write("users.dat", testkit::mysticUsersFile({Builder().handle("ANN").uploadKb(1), Builder().handle("BOB").uploadKb(2)}));
    int writes = 0;
    boards::WalkLimits limits;
    limits.afterRead = [&](std::int64_t) {
        if (writes++ > 0) return;
        const std::vector<std::uint8_t> fresh = Builder().handle("BOB").uploadKb(999).calls(3).bytes();
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), Builder::recordSize), static_cast<ssize_t>(fresh.size()));
        ::close(fd);
    };
    testkit::TestHost host;
    boards::ReadNotes notes;
    std::vector<std::string> users;
    const boards::ReadFailure failure = boards::readMysticUsers(
        host, path.string(), [&](const boards::User& u) { users.push_back(boards_test::line(u)); }, notes, limits);
    EXPECT_FALSE(failure) << failure.damage;
    EXPECT_EQ(users, (std::vector<std::string>{"#1 ANN |  | cp437 | ub=1024 uf=0 calls=0 df=0 db=0 |",
                                               "#2 BOB |  | cp437 | ub=1022976 uf=0 calls=3 df=0 db=0 |"}));
    EXPECT_GE(notes.rereads, 1);
}

TEST(MysticUsers, AFileThatKeepsChangingIsAClearFailure) {
    testkit::TempDir dir;
    const auto path = dir.write("users.dat", testkit::mysticUsersFile({Builder().handle("ANN")}));
    std::uint32_t calls = 0;
    boards::WalkLimits limits;
    limits.readsPerBlock = 3;
    limits.afterRead = [&](std::int64_t) {
        const std::vector<std::uint8_t> fresh = Builder().handle("ANN").calls(++calls).bytes();
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), 0), static_cast<ssize_t>(fresh.size()));
        ::close(fd);
    };
    testkit::TestHost host;
    boards::ReadNotes notes;
    std::vector<std::string> users;
    const boards::ReadFailure failure = boards::readMysticUsers(
        host, path.string(), [&](const boards::User& u) { users.push_back(boards_test::line(u)); }, notes, limits);
    EXPECT_TRUE(failure);
    EXPECT_NE(failure.damage.find("changed under each"), std::string::npos) << failure.damage;
    EXPECT_TRUE(users.empty());
}

TEST(MysticUsers, AReadOnlyFileIsReadAndLeftAsItWas) {
    testkit::TempDir dir;
    const auto path = dir.write("users.dat", testkit::mysticUsersFile({Builder().handle("ANN").uploads(4)}));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const boards_test::Read r = boards_test::readAll(Kind::mystic, path.string());
    EXPECT_FALSE(r.failure) << r.failure.damage;
    EXPECT_EQ(r.users, (std::vector<std::string>{"#1 ANN |  | cp437 | ub=0 uf=4 calls=0 df=0 db=0 |"}));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST(MysticUsers, AMissingFileIsTheHostsError) {
    testkit::TempDir dir;
    const boards_test::Read r = boards_test::readAll(Kind::mystic, (dir.path() / "data" / "users.dat").string());
    EXPECT_TRUE(r.failure.error.number == host::errPathNotFound || r.failure.error.number == host::errFileNotFound)
        << r.failure.error.number;
    EXPECT_TRUE(r.failure.damage.empty());
    EXPECT_TRUE(r.users.empty());
}

TEST(MysticUsers, ARecordOfTheWrongSizeIsDamageNotAUser) {
    const std::vector<std::uint8_t> whole = Builder().handle("ANN").bytes();
    for (std::size_t size : {std::size_t{0}, std::size_t{8}, boards::mystic::recordSize - 1}) {
        SCOPED_TRACE(size);
        const auto record = boards::mystic::decodeRecord(std::span(whole.data(), size), 1);
        EXPECT_EQ(record.kind, boards::mystic::Record::Kind::damaged);
    }
    EXPECT_EQ(boards::mystic::decodeRecord(whole, 1).kind, boards::mystic::Record::Kind::user);
}

TEST(MysticUsers, ManyBlocksStreamEveryUserInOrder) {
    std::vector<Builder> users;
    for (int i = 1; i <= 1000; ++i) users.push_back(Builder().handle("U" + std::to_string(i)).calls(static_cast<std::uint32_t>(i)));
    testkit::TempDir dir;
    const auto path = dir.write("users.dat", testkit::mysticUsersFile(users));
    const boards_test::Read r = boards_test::readAll(Kind::mystic, path.string());
    ASSERT_FALSE(r.failure);
    ASSERT_EQ(r.users.size(), 1000u);
    for (int i = 1; i <= 1000; i += 137)
        EXPECT_EQ(r.users[static_cast<std::size_t>(i - 1)],
                  "#" + std::to_string(i) + " U" + std::to_string(i) + " |  | cp437 | ub=0 uf=0 calls=" + std::to_string(i) +
                      " df=0 db=0 |");
}

}  // namespace
