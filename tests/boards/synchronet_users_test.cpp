// Synchronet's user.tab read from lines built from named fields.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "boards/board_users.h"
#include "boards/synchronet_users.h"
#include "board_users_support.h"
#include "support/synchronet_user_builder.h"
#include "support/temp_dir.h"

namespace {

using boards::Kind;
using testkit::SynchronetUserBuilder;
using Builder = SynchronetUserBuilder;

struct BaseCase {
    const char* what;
    std::string file;
    std::vector<std::string> expected;
    std::int64_t skipped = 0;
};

std::string cut(std::string file, std::size_t drop) {
    file.resize(file.size() - drop);
    return file;
}

TEST(SynchronetUsers, TableOfUserBasesGivesTheBoardsUsers) {
    const std::vector<BaseCase> cases = {
        {"every counter, each from its own field",
         testkit::synchronetUserFile({Builder().alias("TOM").location("Boston, MA").logons(3).uploadBytes(5000000000)
                                          .uploadFiles(12).downloadBytes(777).downloadFiles(4).level(20)}),
         {"#1 TOM | Boston, MA | cp437 | ub=5000000000 uf=12 calls=3 df=4 db=777 |"}},
        {"a deleted user is skipped and keeps its number's place",
         testkit::synchronetUserFile({Builder().alias("ANN").uploadBytes(1), Builder().alias("GONE").uploadBytes(9).deleted(),
                                      Builder().alias("BOB").uploadBytes(2)}),
         {"#1 ANN |  | cp437 | ub=1 uf=0 calls=0 df=0 db=0 |", "#3 BOB |  | cp437 | ub=2 uf=0 calls=0 df=0 db=0 |"}},
        {"the sysop by level 90 and over, the guest by restriction G, an inactive user kept",
         testkit::synchronetUserFile({Builder().alias("SYSOP").level(99), Builder().alias("NEARLY").level(89),
                                      Builder().alias("GUEST").restrictions("AGT"), Builder().alias("AWAY").inactive(),
                                      Builder().alias("LEVEL90").level(90)}),
         {"#1 SYSOP |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | sysop",
          "#2 NEARLY |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#3 GUEST |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | guest",
          "#4 AWAY |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#5 LEVEL90 |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 | sysop"}},
        {"CP437 and UTF-8 names as stored",
         testkit::synchronetUserFile({Builder().alias("J\x94RG").location("K\x99LN"), Builder().alias("J\xC3\xB6rg").location("K\xC3\xB6ln"),
                                      Builder().alias("MIX\xC3\xB6").location("\x94")}),
         {"#1 J\x94RG | K\x99LN | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#2 J\xC3\xB6rg | K\xC3\xB6ln | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#3 MIX\xC3\xB6 | \x94 | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"counters as the board reads them: hexadecimal after 0x, held at 63 bits",
         testkit::synchronetUserFile({Builder().alias("HEX").field(42, "0x10").field(32, "12abc")
                                          .field(44, "99999999999999999999999")}),
         {"#1 HEX |  | cp437 | ub=16 uf=0 calls=12 df=0 db=9223372036854775807 |"}},
        {"a line with no alias holds no user",
         testkit::synchronetUserFile({Builder(), Builder().alias("REAL")}),
         {"#2 REAL |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"a truncated file: the last line cut short is skipped",
         cut(testkit::synchronetUserFile({Builder().alias("ONE"), Builder().alias("TWO")}), 10),
         {"#1 ONE |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}, 1},
        {"a line without its LF is skipped, the next read",
         Builder().alias("BAD").line(1, false) + Builder().alias("GOOD").line(2),
         {"#2 GOOD |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"}, 1},
        {"an empty file has no user", "", {}},
    };
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const auto path = dir.write("data/user/user.tab", c.file);
        const boards_test::Read r = boards_test::readAll(Kind::synchronet, path.string());
        EXPECT_FALSE(r.failure) << r.failure.damage;
        EXPECT_EQ(r.users, c.expected);
        EXPECT_EQ(r.notes.skipped, c.skipped) << r.notes.firstSkip;
    }
}

TEST(SynchronetUsers, DamagedLinesAreSkippedWithTheReason) {
    struct Damage {
        const char* what;
        std::string line;
        const char* reason;
    };
    std::string strayLf = Builder().alias("X").line(1);
    strayLf[5] = '\n';
    std::string nul = Builder().alias("X").line(1);
    nul[3] = '\0';
    const std::vector<Damage> damages = {
        {"no LF at its end", Builder().alias("X").line(1, false), "does not end in LF"},
        {"an LF inside", strayLf, "is an LF"},
        {"a NUL inside", nul, "is a NUL"},
        {"no TAB at all", std::string(999, 'A') + "\n", "not ended by a TAB"},
        {"all bytes FFh", std::string(1000, '\xFF'), "does not end in LF"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        boards::User user;
        std::string why;
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(d.line.data()), d.line.size());
        EXPECT_EQ(boards::synchronet::decodeLine(bytes, 1, user, why), boards::synchronet::Outcome::damaged);
        EXPECT_NE(why.find(d.reason), std::string::npos) << why;
        testkit::TempDir dir;
        const auto path = dir.write("user.tab", d.line + Builder().alias("NEXT").line(2));
        const boards_test::Read r = boards_test::readAll(Kind::synchronet, path.string());
        EXPECT_FALSE(r.failure);
        EXPECT_EQ(r.users, std::vector<std::string>{"#2 NEXT |  | cp437 | ub=0 uf=0 calls=0 df=0 db=0 |"});
        EXPECT_EQ(r.notes.skipped, 1);
        EXPECT_NE(r.notes.firstSkip.find("user 1: "), std::string::npos) << r.notes.firstSkip;
    }
}

TEST(SynchronetUsers, MissingFileIsAClearFailureAndDirectoryToo) {
    testkit::TempDir dir;
    boards_test::Read r = boards_test::readAll(Kind::synchronet, (dir.path() / "nothing.tab").string());
    EXPECT_TRUE(r.failure);
    EXPECT_EQ(r.failure.error.number, host::errFileNotFound);
    r = boards_test::readAll(Kind::synchronet, dir.str());
    EXPECT_TRUE(r.failure);
    EXPECT_TRUE(r.users.empty());
}

// A block written between its read and its check is read again, and the
// list has the record as written, not as it was.
TEST(SynchronetUsers, RecordWrittenWhileReadIsReadAgain) {
    testkit::TempDir dir;
    const auto path = dir.write("user.tab", testkit::synchronetUserFile({Builder().alias("ANN").uploadBytes(100),
                                                                          Builder().alias("BOB").uploadBytes(200)}));
    int writes = 0;
    boards::WalkLimits limits;
    limits.afterRead = [&](std::int64_t) {
        if (writes++ > 0) return;
        const std::string fresh = Builder().alias("BOB").uploadBytes(999).line(2);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), 1000), static_cast<ssize_t>(fresh.size()));
        ::close(fd);
    };
    host::Host host;
    boards::ReadNotes notes;
    std::vector<std::string> users;
    const boards::ReadFailure failure = boards::readSynchronetUsers(
        host, path.string(), [&](const boards::User& u) { users.push_back(boards_test::line(u)); }, notes, limits);
    EXPECT_FALSE(failure) << failure.damage;
    EXPECT_EQ(users, (std::vector<std::string>{"#1 ANN |  | cp437 | ub=100 uf=0 calls=0 df=0 db=0 |",
                                               "#2 BOB |  | cp437 | ub=999 uf=0 calls=0 df=0 db=0 |"}));
    EXPECT_GE(notes.rereads, 1);
}

// A file that changes under every read is a clear failure, not a guess.
TEST(SynchronetUsers, FileThatNeverSettlesFails) {
    testkit::TempDir dir;
    const auto path = dir.write("user.tab", testkit::synchronetUserFile({Builder().alias("ANN")}));
    std::uint64_t n = 0;
    boards::WalkLimits limits;
    limits.afterRead = [&](std::int64_t) {
        const std::string fresh = Builder().alias("ANN").uploadBytes(++n).line(1);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), 0), static_cast<ssize_t>(fresh.size()));
        ::close(fd);
    };
    host::Host host;
    boards::ReadNotes notes;
    int users = 0;
    const boards::ReadFailure failure =
        boards::readSynchronetUsers(host, path.string(), [&](const boards::User&) { ++users; }, notes, limits);
    EXPECT_TRUE(failure);
    EXPECT_NE(failure.damage.find("changed under each of"), std::string::npos) << failure.damage;
    EXPECT_EQ(users, 0);
}

// A writer rewriting one user's line over and over, as the board does at
// each logon, while the whole base is read: that user comes out as one of
// the versions written, never a mix of two.
TEST(SynchronetUsers, LiveWriterNeverGivesAHalfWrittenUser) {
    testkit::TempDir dir;
    std::vector<Builder> users;
    for (int i = 0; i < 3000; ++i) users.push_back(Builder().alias("U" + std::to_string(i)).uploadBytes(1));
    const auto path = dir.write("user.tab", testkit::synchronetUserFile(users));
    const std::string a = Builder().alias("U1500").uploadBytes(111111111).uploadFiles(111).line(1501);
    const std::string b = Builder().alias("U1500").uploadBytes(222222222).uploadFiles(222).line(1501);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (int i = 0; !stop; ++i) {
            const std::string& v = i % 2 ? a : b;
            (void)!::pwrite(fd, v.data(), v.size(), 1500 * 1000);
            ::usleep(50);
        }
        ::close(fd);
    });
    for (int pass = 0; pass < 20; ++pass) {
        const boards_test::Read r = boards_test::readAll(Kind::synchronet, path.string());
        if (r.failure) {
            // Only the unsettled file may stop a pass.
            EXPECT_NE(r.failure.damage.find("changed under each of"), std::string::npos) << r.failure.damage;
            continue;
        }
        ASSERT_EQ(r.users.size(), 3000u);
        const std::string& u = r.users[1500];
        EXPECT_TRUE(u == "#1501 U1500 |  | cp437 | ub=111111111 uf=111 calls=0 df=0 db=0 |" ||
                    u == "#1501 U1500 |  | cp437 | ub=222222222 uf=222 calls=0 df=0 db=0 |" ||
                    u == "#1501 U1500 |  | cp437 | ub=1 uf=0 calls=0 df=0 db=0 |")
            << u;
    }
    stop = true;
    writer.join();
}

TEST(SynchronetUsers, CharsetOfATextIsUtf8OnlyWhenWellFormedBeyondAscii) {
    using boards::Charset;
    using boards::synchronet::charsetOf;
    EXPECT_EQ(charsetOf("PLAIN"), Charset::cp437);
    EXPECT_EQ(charsetOf("J\xC3\xB6rg"), Charset::utf8);
    EXPECT_EQ(charsetOf("\xE2\x96\x88"), Charset::utf8);
    EXPECT_EQ(charsetOf("J\x94RG"), Charset::cp437);
    EXPECT_EQ(charsetOf("\xC3"), Charset::cp437);          // cut short
    EXPECT_EQ(charsetOf("\xC0\xAF"), Charset::cp437);      // overlong
    EXPECT_EQ(charsetOf("\xED\xA0\x80"), Charset::cp437);  // a surrogate
}

}  // namespace
