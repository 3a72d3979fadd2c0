// WWIV's user.lst read from records built from named fields.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "board_users_support.h"
#include "boards/board_users.h"
#include "boards/wwiv_users.h"
#include "support/temp_dir.h"
#include "support/wwiv_user_builder.h"

namespace {

using boards::Kind;
using Builder = testkit::WwivUserBuilder;

struct BaseCase {
    const char* what;
    std::string file;
    std::vector<std::string> expected;
    std::int64_t skipped = 0;
};

TEST(WwivUsers, TableOfUserBasesGivesTheBoardsUsers) {
    std::string cutFile = testkit::wwivUserFile({Builder().name("ONE").uk(1), Builder().name("TWO").uk(2)});
    cutFile.resize(cutFile.size() - 24);
    std::string recordZeroOnly(1024, '\0');
    recordZeroOnly.replace(0, 6, "SYSTEM");
    const std::vector<BaseCase> cases = {
        {"every counter from its own offset, kilobytes as bytes",
         testkit::wwivUserFile({Builder().name("TOM").city("Boston").state("MA").logons(65535).uploaded(12)
                                    .downloaded(4).uk(4294967295u).dk(3)}),
         {"#1 TOM | Boston, MA | cp437 | ub=4398046510080 uf=12 calls=65535 df=4 db=3072 |"}},
        {"a deleted user is skipped and keeps its number's place",
         testkit::wwivUserFile({Builder().name("ANN").uk(1), Builder().name("GONE").uk(9).deleted(), Builder().name("BOB").uk(2)}),
         {"#1 ANN |  | cp437 | ub=1024 uf=0 calls=0 df=0 db=0 |", "#3 BOB |  | cp437 | ub=2048 uf=0 calls=0 df=0 db=0 |"}},
        {"the sysop at sl 255, an inactive user kept, no guest flag on this board",
         testkit::wwivUserFile({Builder().name("SYSOP").sl(255), Builder().name("COSYSOP").sl(254),
                                Builder().name("GUEST").sl(10), Builder().name("AWAY").inactive()}),
         {"#1 SYSOP |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | sysop",
          "#2 COSYSOP |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#3 GUEST |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#4 AWAY |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | inactive"}},
        {"CP437 names as stored, a UTF-8 looking one too",
         testkit::wwivUserFile({Builder().name("J\x94RG").city("K\x99LN"), Builder().name("J\xC3\xB6rg")}),
         {"#1 J\x94RG | K\x99LN | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#2 J\xC3\xB6rg |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"record 0 is no user, whatever it holds", recordZeroOnly, {}},
        {"a record with no name holds no user",
         testkit::wwivUserFile({Builder().uk(5), Builder().name("REAL")}),
         {"#2 REAL |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"texts with no NUL are cut to their fields",
         testkit::wwivUserFile({Builder().name(std::string(31, 'N')).city(std::string(31, 'C')).state("XYZ")}),
         {"#1 " + std::string(30, 'N') + " | " + std::string(30, 'C') + ", XY | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"a truncated file: the last record cut short is skipped", cutFile,
         {"#1 ONE |  | cp437 | ub=1024 uf=0 calls=0 df=0 db=0 |"}, 1},
        {"a file shorter than record 0 holds no user", std::string(100, 'x'), {}},
        {"an empty file has no user", "", {}},
    };
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const auto path = dir.write("data/user.lst", c.file);
        const boards_test::Read r = boards_test::readAll(Kind::wwiv, path.string());
        EXPECT_FALSE(r.failure) << r.failure.damage;
        EXPECT_EQ(r.users, c.expected);
        EXPECT_EQ(r.notes.skipped, c.skipped) << r.notes.firstSkip;
    }
}

TEST(WwivUsers, RecordWrittenWhileReadIsReadAgain) {
    testkit::TempDir dir;
    const auto path = dir.write("user.lst", testkit::wwivUserFile({Builder().name("ANN").uk(1), Builder().name("BOB").uk(2)}));
    int writes = 0;
    boards::WalkLimits limits;
    limits.afterRead = [&](std::int64_t) {
        if (writes++ > 0) return;
        const std::vector<std::uint8_t> fresh = Builder().name("BOB").uk(999).bytes();
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), 2 * 1024), static_cast<ssize_t>(fresh.size()));
        ::close(fd);
    };
    host::Host host;
    boards::ReadNotes notes;
    std::vector<std::string> users;
    const boards::ReadFailure failure = boards::readWwivUsers(
        host, path.string(), [&](const boards::User& u) { users.push_back(boards_test::line(u)); }, notes, limits);
    EXPECT_FALSE(failure) << failure.damage;
    EXPECT_EQ(users, (std::vector<std::string>{"#1 ANN |  | cp437 | ub=1024 uf=0 calls=0 df=0 db=0 |",
                                               "#2 BOB |  | cp437 | ub=1022976 uf=0 calls=0 df=0 db=0 |"}));
    EXPECT_GE(notes.rereads, 1);
}

TEST(WwivUsers, ABlockOfManyRecordsStreamsEveryUserInOrder) {
    std::vector<Builder> users;
    for (int i = 1; i <= 1000; ++i) users.push_back(Builder().name("U" + std::to_string(i)).logons(static_cast<std::uint16_t>(i)));
    testkit::TempDir dir;
    const auto path = dir.write("user.lst", testkit::wwivUserFile(users));
    const boards_test::Read r = boards_test::readAll(Kind::wwiv, path.string());
    ASSERT_FALSE(r.failure);
    ASSERT_EQ(r.users.size(), 1000u);
    for (int i = 1; i <= 1000; i += 137)
        EXPECT_EQ(r.users[static_cast<std::size_t>(i - 1)],
                  "#" + std::to_string(i) + " U" + std::to_string(i) + " |  | cp437 | ub=0 uf=0 calls=" + std::to_string(i) +
                      " df=0 db=0 |");
}

}  // namespace
