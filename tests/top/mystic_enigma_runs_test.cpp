// The real tallyrow-top on Mystic's users.dat and ENiGMA½'s user.sqlite3
// built from named fields: the expected list in JSON, the display file,
// the sysop hidden, a damaged user noted, and a week of each recorded and
// ranked from its history.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/enigma_user_base.h"
#include "support/mystic_user_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace {

using testkit::EnigmaUser;
using testkit::MysticUserBuilder;

struct BoardDir {
    testkit::TempDir dir;

    testkit::RunResult top(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) const {
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = dir.str();
        options.env = std::move(env);
        return testkit::run(TALLYROW_TOP_BINARY, args, options);
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
};

std::vector<std::string> names(const std::string& json) {
    std::vector<std::string> out;
    for (const toptest::JsonRow& row : toptest::jsonRows(json)) out.push_back(row.name);
    return out;
}

std::vector<std::uint8_t> mysticBase(std::uint32_t callerKb) {
    return testkit::mysticUsersFile({
        MysticUserBuilder().handle("SYSOP").security(255).uploadKb(50).uploads(5).calls(40),
        MysticUserBuilder().handle("J\x94RG").city("K\x99LN").uploadKb(30).uploads(3),
        MysticUserBuilder().handle("GONE").deleted().uploadKb(900000),
        MysticUserBuilder().handle("BROKEN", 99).uploadKb(800000),
        MysticUserBuilder().handle("CALLER").city("Leeds").uploadKb(callerKb).uploads(2).calls(7).downloads(1).downloadKb(3),
    });
}

// Mystic's users ranked in bytes (kilobytes times 1024), a deleted record
// and a damaged one left out (the damaged one noted), CP437 names shown as
// stored and written as UTF-8 in JSON, the sysop hidden by its level.
TEST(TopMysticEnigmaRuns, MysticsUsersAreRankedShownAndHidden) {
    BoardDir board;
    board.dir.write("data/users.dat", mysticBase(20));
    const std::string users = board.path("data/users.dat");
    const std::vector<std::string> base = {"--board", "mystic", "--users", users};
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return board.top(args, {{"TALLYROW_LOG", "summary"}});
    };
    const auto json = run({"--json", "1", "-"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(toptest::jsonRows(json.out), (std::vector<toptest::JsonRow>{{"SYSOP", "51200", "null"},
                                                                          {"J\xC3\xB6RG", "30720", "null"},
                                                                          {"CALLER", "20480", "null"}}));
    EXPECT_NE(json.out.find("\"name\":\"CALLER\",\"location\":\"Leeds\",\"value\":20480,\"upBytes\":20480,\"upFiles\":2,"
                            "\"calls\":7,\"downFiles\":1,\"downBytes\":3072,"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.err.find("1 damaged record skipped"), std::string::npos) << json.err;
    const auto hidden = run({"--hide-sysop", "--json", "1", "-"});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(names(hidden.out), (std::vector<std::string>{"J\xC3\xB6RG", "CALLER"}));
    const auto guests = run({"--hide-guests", "--json", "1", "-"});
    EXPECT_EQ(names(guests.out), names(json.out));

    const auto shown = run({"1", "top.asc"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string text = testkit::readFile(board.dir.path() / "top.asc");
    EXPECT_NE(text.find("J\x94RG "), std::string::npos);
    EXPECT_NE(text.find(" K\x99LN "), std::string::npos);
    EXPECT_EQ(text.find("GONE"), std::string::npos);
    EXPECT_EQ(text.find("BROKEN"), std::string::npos);
    EXPECT_NE(text.find("@X13"), std::string::npos);
}

std::vector<EnigmaUser> enigmaBase(const std::string& callerBytes) {
    return {
        EnigmaUser(1, "root").status("2").uploadBytes("5000").uploads("5").logins("40"),
        EnigmaUser(2, "Zo\xC3\xAB").status("2").location("K\xC3\xB6ln").uploadBytes("3000.0").uploads("3"),
        EnigmaUser(3, "cosysop").status("2").group("sysops").uploadBytes("4000"),
        EnigmaUser(4, "waiting").status("1").uploadBytes("100"),
        EnigmaUser(5, "broken").status("2").uploadBytes("lots"),
        EnigmaUser(6, "caller").status("2").location("Leeds").uploadBytes(callerBytes).uploads("2").logins("7")
            .downloads("1").downloadBytes("100"),
    };
}

// ENiGMA½'s users ranked, UTF-8 kept in JSON and decoded for the display
// file, both sysops (root and the sysops group) hidden on request, an
// inactive account kept, a damaged one noted; the user base untouched.
TEST(TopMysticEnigmaRuns, EnigmasUsersAreRankedShownAndHidden) {
    BoardDir board;
    std::filesystem::create_directories(board.dir.path() / "db");
    const std::string users = board.path("db/user.sqlite3");
    testkit::writeEnigmaUserBase(users, enigmaBase("2000"));
    const std::string before = testkit::readFile(users);
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--board", "enigma", "--users", users};
        args.insert(args.end(), extra.begin(), extra.end());
        return board.top(args, {{"TALLYROW_LOG", "summary"}});
    };
    const auto json = run({"--json", "1", "-"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(names(json.out), (std::vector<std::string>{"root", "cosysop", "Zo\xC3\xAB", "caller", "waiting"}));
    EXPECT_NE(json.out.find("\"location\":\"K\xC3\xB6ln\""), std::string::npos);
    EXPECT_NE(json.out.find("\"name\":\"caller\",\"location\":\"Leeds\",\"value\":2000,\"upBytes\":2000,\"upFiles\":2,"
                            "\"calls\":7,\"downFiles\":1,\"downBytes\":100,"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.err.find("1 damaged record skipped"), std::string::npos) << json.err;
    const auto hidden = run({"--hide-sysop", "--json", "1", "-"});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(names(hidden.out), (std::vector<std::string>{"Zo\xC3\xAB", "caller", "waiting"}));

    const auto shown = run({"1", "top.ans"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string text = testkit::readFile(board.dir.path() / "top.ans");
    EXPECT_NE(text.find("Zo\x89 "), std::string::npos);
    EXPECT_NE(text.find(" K\x94ln "), std::string::npos);
    EXPECT_EQ(text.find("broken"), std::string::npos);
    EXPECT_EQ(testkit::readFile(users), before);
}

// A week of each board: recorded twice, ranked by what grew.
TEST(TopMysticEnigmaRuns, EachBoardsWeekIsRankedFromItsHistory) {
    const std::int64_t monday = 1793592000;  // 2026-11-02T04:00:00Z
    struct Case {
        const char* kind;
        std::string file;
        std::function<void(const BoardDir&, const std::string&, bool)> write;
        std::string grown;
    };
    const std::vector<Case> cases = {
        {"mystic", "users.dat",
         [](const BoardDir& b, const std::string& name, bool later) { b.dir.write(name, mysticBase(later ? 120 : 20)); },
         "102400"},
        {"enigma", "user.sqlite3",
         [](const BoardDir& b, const std::string& name, bool later) {
             testkit::writeEnigmaUserBase(b.path(name), enigmaBase(later ? "12000" : "2000"));
         },
         "10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BoardDir board;
        const std::string users = board.path(c.file);
        const std::string history = board.path("top.db");
        auto record = [&](std::int64_t at) {
            return board.top({"--board", c.kind, "--users", users, "--history", history, "--record", "--period", "week",
                              "--hide-zero", "--json", "1", "-"},
                             {{"TALLYROW_TOP_TIME", std::to_string(at)}});
        };
        c.write(board, c.file, false);
        const auto first = record(monday);
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(toptest::jsonRows(first.out).size(), 0u);
        c.write(board, c.file, true);
        const auto week = record(monday + 7 * 86400);
        ASSERT_EQ(week.exitCode, 0) << week.err;
        EXPECT_EQ(toptest::jsonRows(week.out), (std::vector<toptest::JsonRow>{{c.kind == std::string("mystic") ? "CALLER" : "caller", c.grown, "null"}}));
        EXPECT_EQ(toptest::historyQuery(history, std::string("SELECT count(*) FROM snapshot WHERE board = '") + c.kind + "'"), 2);
    }
}

}  // namespace
