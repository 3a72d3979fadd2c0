// ENiGMA½'s user.sqlite3 read from databases the board's schema makes,
// filled from named fields.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_host.h"
#include "board_users_support.h"
#include "boards/board_users.h"
#include "boards/enigma_users.h"
#include "history/read_only_database.h"
#include "support/enigma_user_base.h"
#include "support/temp_dir.h"

namespace {

using boards::Kind;
using testkit::EnigmaUser;

struct BaseCase {
    const char* what;
    std::vector<EnigmaUser> users;
    std::vector<std::string> expected;
    std::int64_t skipped = 0;
};

std::vector<BaseCase> baseCases() {
    return {
        {"every counter from its own property; a real's spelling reads whole",
         {EnigmaUser(2, "tom").status("2").location("Boston, MA").logins("77").uploads("12").uploadBytes("1234567")
              .downloads("4.0").downloadBytes("9.5e3").property("post_count", "99")},
         {"#2 tom | Boston, MA | utf8 | ub=1234567 uf=12 calls=77 df=4 db=9500 |"}},
        {"the root user and the sysops group are sysops; other groups are not",
         {EnigmaUser(1, "root").status("2"), EnigmaUser(5, "cosysop").status("2").group("sysops").group("users"),
          EnigmaUser(6, "member").status("2").group("users")},
         {"#1 root |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | sysop",
          "#5 cosysop |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | sysop",
          "#6 member |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"active alone is in use: disabled, inactive, locked, none and unknown statuses are kept inactive; "
         "a guest-named account is an ordinary user",
         {EnigmaUser(2, "off").status("0"), EnigmaUser(3, "waiting").status("1"), EnigmaUser(4, "active").status("2.0"),
          EnigmaUser(7, "locked").status("3"), EnigmaUser(8, "nostatus"), EnigmaUser(9, "odd").status("banana"),
          EnigmaUser(10, "guest").status("2")},
         {"#2 off |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#3 waiting |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#4 active |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#7 locked |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#8 nostatus |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#9 odd |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 | inactive",
          "#10 guest |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"UTF-8 names and locations as stored; CP437-looking bytes too",
         {EnigmaUser(2, "Zo\xC3\xAB").status("2").location("K\xC3\xB6ln"), EnigmaUser(3, "\xE2\x96\x91\xE2\x96\x93").status("2"),
          EnigmaUser(4, "J\x94RG").status("2")},
         {"#2 Zo\xC3\xAB | K\xC3\xB6ln | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#3 \xE2\x96\x91\xE2\x96\x93 |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#4 J\x94RG |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"a counter that is no count skips its user, noted; the next user is read",
         {EnigmaUser(2, "bad").status("2").uploadBytes("12abc"), EnigmaUser(3, "neg").status("2").logins("-4"),
          EnigmaUser(4, "huge").status("2").downloadBytes("1e30"), EnigmaUser(5, "fine").status("2").uploadBytes("1")},
         {"#5 fine |  | utf8 | ub=1 uf=0 calls=0 df=0 db=0 |"}, 3},
        {"users in id order, with gaps where accounts were removed",
         {EnigmaUser(40, "last").status("2"), EnigmaUser(3, "first").status("2"), EnigmaUser(17, "middle").status("2")},
         {"#3 first |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |", "#17 middle |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |",
          "#40 last |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |"}},
        {"an empty user base", {}, {}},
    };
}

TEST(EnigmaUsers, TableOfUserBasesGivesTheBoardsUsers) {
    for (const BaseCase& c : baseCases()) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const std::string path = (dir.path() / "user.sqlite3").string();
        testkit::writeEnigmaUserBase(path, c.users);
        const boards_test::Read r = boards_test::readAll(Kind::enigma, path);
        EXPECT_FALSE(r.failure) << r.failure.damage;
        EXPECT_EQ(r.users, c.expected);
        EXPECT_EQ(r.notes.skipped, c.skipped) << r.notes.firstSkip;
    }
}

TEST(EnigmaUsers, AnImageInMemoryReadsAsTheFileDoes) {
    for (const BaseCase& c : baseCases()) {
        SCOPED_TRACE(c.what);
        history::ReadOnlyDatabase database;
        ASSERT_EQ(database.openImage(testkit::enigmaUserImage(c.users), "image"), "");
        boards::ReadNotes notes;
        std::vector<std::string> users;
        const boards::ReadFailure failure =
            boards::enigma::readUsers(database, [&](const boards::User& u) { users.push_back(boards_test::line(u)); }, notes);
        EXPECT_FALSE(failure) << failure.damage;
        EXPECT_EQ(users, c.expected);
    }
}

TEST(EnigmaUsers, CountsAreWholeNumbersAsTheBoardWritesThem) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"12.0", 12},
        {"12.000", 12},
        {"1.5e3", 1500},
        {"1.0e+15", 1000000000000000},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
        {"120e-1", 12},
        {"12.5", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"0x10", std::nullopt},
        {".5e1", 5},
        {"0e999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(boards::enigma::decodeCount(c.text), c.value);
    }
}

// The board writes while the list is read: the list is the database as it
// stood when the read began, whole; the next read sees the change.
TEST(EnigmaUsers, AUserBaseWrittenWhileReadGivesOneConsistentList) {
    testkit::TempDir dir;
    const std::string path = (dir.path() / "user.sqlite3").string();
    testkit::writeEnigmaUserBase(path, {EnigmaUser(1, "root").status("2").uploadBytes("10"),
                                        EnigmaUser(2, "ann").status("2").uploadBytes("20"),
                                        EnigmaUser(3, "bob").status("2").uploadBytes("30")});
    testkit::EnigmaBoardConnection board(path);
    testkit::TestHost host;
    boards::ReadNotes notes;
    std::vector<std::string> users;
    bool wrote = false;
    const boards::ReadFailure failure = boards::readUsers(
        host, Kind::enigma, path,
        [&](const boards::User& u) {
            users.push_back(boards_test::line(u));
            if (wrote) return;
            wrote = true;
            board.run("BEGIN; UPDATE user_property SET prop_value = '999' WHERE user_id = 3 AND prop_name = 'ul_total_bytes';"
                      "DELETE FROM user_property WHERE user_id = 2; DELETE FROM user WHERE id = 2;"
                      "INSERT INTO user VALUES (4, 'new'); INSERT INTO user_property VALUES (4, 'account_status', '2');"
                      "COMMIT;");
        },
        notes);
    EXPECT_FALSE(failure) << failure.damage;
    EXPECT_TRUE(wrote);
    EXPECT_EQ(users, (std::vector<std::string>{"#1 root |  | utf8 | ub=10 uf=0 calls=0 df=0 db=0 | sysop",
                                               "#2 ann |  | utf8 | ub=20 uf=0 calls=0 df=0 db=0 |",
                                               "#3 bob |  | utf8 | ub=30 uf=0 calls=0 df=0 db=0 |"}));
    const boards_test::Read again = boards_test::readAll(Kind::enigma, path);
    EXPECT_FALSE(again.failure) << again.failure.damage;
    EXPECT_EQ(again.users, (std::vector<std::string>{"#1 root |  | utf8 | ub=10 uf=0 calls=0 df=0 db=0 | sysop",
                                                     "#3 bob |  | utf8 | ub=999 uf=0 calls=0 df=0 db=0 |",
                                                     "#4 new |  | utf8 | ub=0 uf=0 calls=0 df=0 db=0 |"}));
}

TEST(EnigmaUsers, AReadOnlyDatabaseIsReadAndNeverWritten) {
    for (bool wal : {true, false}) {
        SCOPED_TRACE(wal ? "WAL mode" : "rollback mode");
        testkit::TempDir dir;
        const std::string path = (dir.path() / "user.sqlite3").string();
        testkit::writeEnigmaUserBase(path, {EnigmaUser(1, "root").status("2").logins("3")}, wal);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const std::string before = testkit::readFile(path);
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const boards_test::Read r = boards_test::readAll(Kind::enigma, path);
        EXPECT_FALSE(r.failure) << r.failure.damage;
        EXPECT_EQ(r.users, (std::vector<std::string>{"#1 root |  | utf8 | ub=0 uf=0 calls=3 df=0 db=0 | sysop"}));
        struct stat is {};
        ASSERT_EQ(::stat(path.c_str(), &is), 0);
        EXPECT_EQ(testkit::readFile(path), before);
        EXPECT_EQ(was.st_mtim.tv_sec, is.st_mtim.tv_sec);
        EXPECT_EQ(was.st_mtim.tv_nsec, is.st_mtim.tv_nsec);
    }
}

TEST(EnigmaUsers, DamagedOrForeignFilesAreClearFailures) {
    testkit::TempDir dir;
    const std::string good = (dir.path() / "good.sqlite3").string();
    testkit::writeEnigmaUserBase(good, {EnigmaUser(1, "root").status("2"), EnigmaUser(2, "ann").status("2")}, false);
    std::string bytes = testkit::readFile(good);
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"not a database", "just some text, not SQLite at all\n"},
        {"a database cut to its header", bytes.substr(0, 100)},
        {"a database cut in half", bytes.substr(0, bytes.size() / 2)},
        {"a database without the board's tables", [] {
             testkit::TempDir other;
             const std::string path = (other.path() / "x.sqlite3").string();
             testkit::writeEnigmaUserBase(path, {}, false);
             testkit::EnigmaBoardConnection c(path);
             c.run("DROP TABLE user_property;");
             return testkit::readFile(path);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.write("user.sqlite3", c.file);
        const boards_test::Read r = boards_test::readAll(Kind::enigma, path.string());
        EXPECT_TRUE(r.failure);
        EXPECT_NE(r.failure.damage.find("user.sqlite3"), std::string::npos) << r.failure.damage;
        EXPECT_EQ(r.failure.damage.find('\n'), std::string::npos);
        EXPECT_TRUE(r.users.empty());
    }
    const boards_test::Read missing = boards_test::readAll(Kind::enigma, (dir.path() / "none.sqlite3").string());
    EXPECT_EQ(missing.failure.error.number, host::errFileNotFound);
}

// A link planted by another account where the user base belongs is not
// followed, for either board's reader: root's run would otherwise read
// whatever the link names.
TEST(BoardUserBases, ALinkOfAnotherAccountIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
    testkit::TempDir dir;
    const std::string enigma = (dir.path() / "real.sqlite3").string();
    testkit::writeEnigmaUserBase(enigma, {EnigmaUser(1, "root").status("2")});
    const auto mystic = dir.write("real.dat", std::string(1536, '\0'));
    struct Case {
        Kind kind;
        std::string target;
    };
    for (const Case& c : {Case{Kind::enigma, enigma}, Case{Kind::mystic, mystic.string()}}) {
        SCOPED_TRACE(std::string(boards::kindName(c.kind)));
        const std::string link = (dir.path() / ("planted-" + std::string(boards::kindName(c.kind)))).string();
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const boards_test::Read r = boards_test::readAll(c.kind, link);
        EXPECT_TRUE(r.failure);
        EXPECT_EQ(r.failure.error.number, host::errAccessDenied) << r.failure.damage;
        EXPECT_TRUE(r.users.empty());
    }
}

// SQLite's files beside the database follow the same rule: a -wal or -shm
// planted as another account's link stops the read before SQLite opens
// anything, and the link's target is left as it was.
TEST(BoardUserBases, ASidecarLinkOfAnotherAccountIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
    for (const char* sidecar : {"-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(sidecar);
        testkit::TempDir dir;
        const std::string path = (dir.path() / "user.sqlite3").string();
        testkit::writeEnigmaUserBase(path, {EnigmaUser(1, "root").status("2")});
        const auto target = dir.write("elsewhere", std::string("precious"));
        const std::string link = path + sidecar;
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const boards_test::Read r = boards_test::readAll(Kind::enigma, path);
        EXPECT_TRUE(r.failure);
        EXPECT_NE(r.failure.damage.find("a symbolic link of another account, not followed"), std::string::npos)
            << r.failure.damage;
        EXPECT_TRUE(r.users.empty());
        EXPECT_EQ(testkit::readFile(target), "precious");
    }
}

}  // namespace
