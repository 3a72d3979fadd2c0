// The real tallyrow-top on other boards' user bases built from named fields:
// Synchronet's user.tab and WWIV's user.lst ranked, shown, hidden by their
// sysop and guest marks, recorded and compared over a week, and logged;
// the guide's cron line of each board run as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_screens.h"
#include "support/docs_tables.h"
#include "support/enigma_user_base.h"
#include "support/mystic_user_builder.h"
#include "support/subprocess.h"
#include "support/synchronet_user_builder.h"
#include "support/temp_dir.h"
#include "support/wwiv_user_builder.h"
#include "text/dialects.h"
#include "top/top_bbs.h"

namespace {

using testkit::SynchronetUserBuilder;
using testkit::WwivUserBuilder;

// A board's folder in a temporary directory, and tallyrow-top run on it in
// a clean environment (no TOLVEN: another board needs none).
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

std::vector<SynchronetUserBuilder> synchronetBase(std::uint64_t callerBytes) {
    return {
        SynchronetUserBuilder().alias("SYSOP").level(99).uploadBytes(5000).uploadFiles(5).logons(40),
        SynchronetUserBuilder().alias("GUEST").restrictions("G").uploadBytes(4000).logons(900),
        SynchronetUserBuilder().alias("Zo\xC3\xAB").location("K\xC3\xB6ln").uploadBytes(3000).uploadFiles(3),
        SynchronetUserBuilder().alias("GONE").deleted().uploadBytes(9000000),
        SynchronetUserBuilder().alias("CALLER").location("Leeds").uploadBytes(callerBytes).uploadFiles(2).logons(7)
            .downloadBytes(100).downloadFiles(1),
    };
}

// Synchronet's users ranked: deleted users skipped, UTF-8 decoded for the
// display file and kept in JSON, the sysop (level 90 and over) and guest (G)
// hidden on request; the display file carries no footer.
TEST(TopBoardRuns, SynchronetsUsersAreRankedShownAndHidden) {
    BoardDir board;
    board.dir.write("data/user/user.tab", testkit::synchronetUserFile(synchronetBase(2000)));
    const std::string users = board.path("data/user/user.tab");
    const std::vector<std::string> base = {"--board", "synchronet", "--users", users};
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return board.top(args);
    };
    const auto json = run({"--json", "1", "-"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(names(json.out), (std::vector<std::string>{"SYSOP", "GUEST", "Zo\xC3\xAB", "CALLER"}));
    EXPECT_NE(json.out.find("\"location\":\"K\xC3\xB6ln\""), std::string::npos);
    EXPECT_NE(json.out.find("\"name\":\"CALLER\",\"location\":\"Leeds\",\"value\":2000,\"upBytes\":2000,\"upFiles\":2,"
                            "\"calls\":7,\"downFiles\":1,\"downBytes\":100,"),
              std::string::npos)
        << json.out;
    struct Row {
        std::vector<std::string> flags;
        std::vector<std::string> names;
    };
    for (const Row& r : std::vector<Row>{{{"--hide-sysop"}, {"GUEST", "Zo\xC3\xAB", "CALLER"}},
                                         {{"--hide-guests"}, {"SYSOP", "Zo\xC3\xAB", "CALLER"}},
                                         {{"--hide-sysop", "--hide-guests", "--by", "calls"}, {"CALLER", "Zo\xC3\xAB"}}}) {
        std::vector<std::string> extra = r.flags;
        extra.insert(extra.end(), {"--json", "1", "-"});
        const auto hidden = run(extra);
        EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
        EXPECT_EQ(names(hidden.out), r.names) << ::testing::PrintToString(r.flags);
    }

    const auto shown = run({"1", "top.msg"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string text = testkit::readFile(board.dir.path() / "top.msg");
    EXPECT_NE(text.find("Zo\x89 "), std::string::npos);
    EXPECT_NE(text.find(" K\x94ln "), std::string::npos);
    EXPECT_EQ(text.find("GONE"), std::string::npos);
    EXPECT_EQ(text.find("Totals"), std::string::npos);
    EXPECT_NE(text.find("@X13"), std::string::npos);  // the built-in colour codes
}

// A week of a Synchronet board: recorded twice, ranked by what grew, with
// no marks while the history holds no earlier list; the summary line names the list and the snapshot.
TEST(TopBoardRuns, ABoardsWeekIsRankedFromItsHistory) {
    BoardDir board;
    const std::string users = board.path("user.tab");
    const std::string history = board.path("top.db");
    const std::int64_t monday = 1793592000;  // 2026-11-02T04:00:00Z
    auto record = [&](std::int64_t at) {
        return board.top({"--board", "synchronet", "--users", users, "--history", history, "--record", "--period",
                          "week", "--hide-zero", "--json", "1", "-"},
                         {{"TALLYROW_TOP_TIME", std::to_string(at)}, {"TALLYROW_LOG", "summary"}});
    };
    board.dir.write("user.tab", testkit::synchronetUserFile(synchronetBase(2000)));
    const auto first = record(monday);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(toptest::jsonRows(first.out).size(), 0u);
    EXPECT_NE(first.err.find("tallyrow-top: node 1: list written to standard output, 0 rows, "), std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find(", snapshot recorded\n"), std::string::npos) << first.err;
    board.dir.write("user.tab", testkit::synchronetUserFile(synchronetBase(12000)));
    const auto week = record(monday + 7 * 86400);
    ASSERT_EQ(week.exitCode, 0) << week.err;
    EXPECT_EQ(toptest::jsonRows(week.out), (std::vector<toptest::JsonRow>{{"CALLER", "10000", "null"}}));
    EXPECT_EQ(toptest::historyQuery(history, "SELECT count(*) FROM snapshot WHERE board = 'synchronet'"), 2);
    EXPECT_EQ(toptest::historyQuery(history, "SELECT users FROM snapshot ORDER BY taken DESC LIMIT 1"), 4);

    // The inspector's listing names the board and its user base.
    testkit::RunOptions options;
    options.clearEnvironment = true;
    const auto listing = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", history}, options);
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("\nboard synchronet, user base " + users + "\n"), std::string::npos) << listing.out;
    const auto json = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", history, "--json"}, options);
    EXPECT_NE(json.out.find(",\"board\":\"synchronet\",\"usersPath\":\"" + users + "\"}\n"), std::string::npos)
        << json.out;
}

// WWIV's user.lst: record 0 is no user, kilobytes are shown as bytes, the
// sysop is hidden by its security level.
TEST(TopBoardRuns, WwivsUsersAreRankedInBytes) {
    BoardDir board;
    board.dir.write("data/user.lst", testkit::wwivUserFile({WwivUserBuilder().name("SYSOP").sl(255).uk(100).logons(9),
                                                            WwivUserBuilder().name("ANN").sl(10).uk(3).uploaded(2),
                                                            WwivUserBuilder().name("OLD").deleted().uk(900)}));
    const std::string users = board.path("data/user.lst");
    const auto all = board.top({"--board", "wwiv", "--users", users, "--json", "1", "-"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(toptest::jsonRows(all.out),
              (std::vector<toptest::JsonRow>{{"SYSOP", "102400", "null"}, {"ANN", "3072", "null"}}));
    const auto hidden = board.top({"--board", "wwiv", "--users", users, "--hide-sysop", "--json", "1", "-"});
    EXPECT_EQ(names(hidden.out), (std::vector<std::string>{"ANN"}));
    // The same pair from the environment file's settings.
    const auto fromSettings =
        board.top({"--json", "1", "-"}, {{"TALLYROW_BOARD", "wwiv"}, {"TALLYROW_USERS", users}});
    EXPECT_EQ(fromSettings.exitCode, 0) << fromSettings.err;
    EXPECT_EQ(fromSettings.out, all.out);
    // OUT is never the user base read (access denied, 5), nothing written.
    const std::string before = testkit::readFile(users);
    const auto over = board.top({"--board", "wwiv", "--users", users, "1", users});
    EXPECT_EQ(over.exitCode, 5) << over.err;
    EXPECT_NE(over.err.find("one of the files this run reads"), std::string::npos) << over.err;
    EXPECT_EQ(testkit::readFile(users), before);
    // A user base that is not there is the run-time error of a file not found.
    const auto missing = board.top({"--board", "wwiv", "--users", board.path("nothing.lst"), "1", "-"});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
}

// A user base of the board's own layout at `users` (in the board's folder):
// its sysop, a caller with `callerKb` kilobytes uploaded, and a caller whose
// name and location the board keeps in its own character set.
void writeBoardUsers(const BoardDir& board, const std::string& kind, const std::string& users, std::uint32_t callerKb) {
    const std::string at = users.substr(board.dir.str().size() + 1);
    if (kind == "synchronet") {
        board.dir.write(at, testkit::synchronetUserFile(
                                {SynchronetUserBuilder().alias("SYSOP").level(99).uploadBytes(callerKb * 4096),
                                 SynchronetUserBuilder().alias("CALLER").uploadBytes(callerKb * 1024),
                                 SynchronetUserBuilder().alias("Zo\xC3\xAB").location("K\xC3\xB6ln").uploadBytes(512)}));
    } else if (kind == "wwiv") {
        board.dir.write(at, testkit::wwivUserFile({WwivUserBuilder().name("SYSOP").sl(255).uk(callerKb * 4),
                                                   WwivUserBuilder().name("CALLER").uk(callerKb),
                                                   WwivUserBuilder().name("M\x99WE").city("K\x94ln").uk(1)}));
    } else if (kind == "mystic") {
        board.dir.write(at, testkit::mysticUsersFile(
                                {testkit::MysticUserBuilder().handle("SYSOP").security(255).uploadKb(callerKb * 4),
                                 testkit::MysticUserBuilder().handle("CALLER").uploadKb(callerKb),
                                 testkit::MysticUserBuilder().handle("M\x99WE").city("K\x94ln").uploadKb(1)}));
    } else {
        ASSERT_EQ(kind, "enigma");
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(users + end);
        std::filesystem::create_directories(std::filesystem::path(users).parent_path());
        testkit::writeEnigmaUserBase(
            users, {testkit::EnigmaUser(1, "SYSOP").status("2").uploadBytes(std::to_string(callerKb * 4096)),
                    testkit::EnigmaUser(2, "CALLER").status("2").uploadBytes(std::to_string(callerKb * 1024)),
                    testkit::EnigmaUser(3, "Zo\xC3\xAB").status("2").location("K\xC3\xB6ln").uploadBytes("512")});
    }
}

// The guide's cron line of each board, its paths put in a temporary
// directory: run a week apart on a user base of the board's own layout, it
// ranks the week's uploads in the codes it names (or as JSON), the sysop
// hidden where the line asks.
TEST(TopBoardRuns, TheGuidesCronLineOfEachBoardRanksItsWeek) {
    std::vector<std::string> lines;
    for (const std::string& line : testkit::fencedLines("docs/top-lists.md", "sh"))
        if (line.starts_with("tallyrow-top --board ")) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    const std::int64_t monday = 1793592000;  // 2026-11-02T04:00:00Z
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        BoardDir board;
        std::vector<std::string> args;
        std::map<std::string, std::string> value;
        std::istringstream words(line.substr(std::string("tallyrow-top ").size()));
        for (std::string word; words >> word;) {
            if (word.starts_with("/")) word = board.path(word.substr(1));
            if (!args.empty() && args.back().starts_with("--")) value[args.back()] = word;
            args.push_back(word);
        }
        const std::string kind = value["--board"], users = value["--users"], out = args.back();
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        auto writeUsers = [&](std::uint32_t callerKb) { writeBoardUsers(board, kind, users, callerKb); };
        writeUsers(10);
        const auto first = board.top(args, {{"TALLYROW_TOP_TIME", std::to_string(monday)}});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        writeUsers(30);
        const auto week = board.top(args, {{"TALLYROW_TOP_TIME", std::to_string(monday + 7 * 86400)}});
        ASSERT_EQ(week.exitCode, 0) << week.err;
        const std::string written = testkit::readFile(out);
        const bool hidesSysop = line.find(" --hide-sysop ") != std::string::npos;
        if (line.find(" --json ") != std::string::npos) {
            const auto rows = toptest::jsonRows(written);
            ASSERT_GE(rows.size(), 2u) << written;
            EXPECT_EQ(rows[hidesSysop ? 0 : 1].name, "CALLER") << written;
            EXPECT_EQ(rows[hidesSysop ? 0 : 1].value, "20480") << written;
            continue;
        }
        const auto codes = text::codesNamed(value.count("--codes") ? value["--codes"] : "pcboard");
        ASSERT_TRUE(codes);
        const testkit::DecodedScreen screen = testkit::decodeScreen(written, *codes, text::Charset::cp437);
        for (const std::string& what : screen.acted) ADD_FAILURE() << "acted on " << what;
        std::string shown;
        for (const auto& row : screen.trimmedRows()) shown += testkit::glyphsOf(row) + "\n";
        EXPECT_NE(shown.find("CALLER"), std::string::npos) << shown;
        EXPECT_NE(shown.find("20.480"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("SYSOP") == std::string::npos, hidesSysop) << shown;
    }
}

// Each board's list in every board's codes and character set shows the
// screen of its @X file: names the board keeps in UTF-8 or CP437 alike.
TEST(TopBoardRuns, EachBoardsListShowsOneScreenInEveryCodes) {
    const std::map<std::string, std::string> bases{{"synchronet", "data/user/user.tab"},
                                                   {"wwiv", "data/user.lst"},
                                                   {"mystic", "data/users.dat"},
                                                   {"enigma", "db/user.sqlite3"}};
    for (const auto& [kind, at] : bases) {
        SCOPED_TRACE(kind);
        BoardDir board;
        const std::string users = board.path(at);
        std::filesystem::create_directories(std::filesystem::path(users).parent_path());
        writeBoardUsers(board, kind, users, 10);
        const std::vector<std::string> base{"--board", kind, "--users", users};
        auto list = [&](const std::string& codes, const std::string& charset) {
            std::vector<std::string> args = base;
            for (const std::string& a : {std::string("--codes"), codes, std::string("--charset"), charset,
                                         std::string("1"), board.path("list.out")})
                args.push_back(a);
            const auto run = board.top(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            return testkit::readFile(board.path("list.out"));
        };
        const testkit::DecodedScreen reference =
            testkit::decodeScreen(list("pcboard", "cp437"), text::Codes::pcboard, text::Charset::cp437);
        std::string shown;
        for (const auto& row : reference.trimmedRows()) shown += testkit::glyphsOf(row) + "\n";
        EXPECT_NE(shown.find(kind == "synchronet" || kind == "enigma" ? "Zo\x89" : "M\x99WE"), std::string::npos) << shown;
        for (const char* codes : {"pcboard", "ansi", "pipe", "ctrl-a", "plain"}) {
            for (const char* charset : {"cp437", "utf-8"}) {
                SCOPED_TRACE(std::string(codes) + " " + charset);
                const text::Codes c = *text::codesNamed(codes);
                const testkit::DecodedScreen screen =
                    testkit::decodeScreen(list(codes, charset), c, *text::charsetNamed(charset));
                for (const std::string& what : screen.acted) ADD_FAILURE() << "acted on " << what;
                const auto rows = screen.trimmedRows();
                const auto expected = reference.trimmedRows();
                ASSERT_EQ(rows.size(), expected.size());
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    if (c == text::Codes::plain) {
                        std::string got = testkit::glyphsOf(rows[r]), want = testkit::glyphsOf(expected[r]);
                        got.erase(got.find_last_not_of(' ') + 1);
                        want.erase(want.find_last_not_of(' ') + 1);
                        EXPECT_EQ(got, want) << "row " << r;
                    } else {
                        EXPECT_TRUE(rows[r] == expected[r]) << "row " << r << ": " << testkit::glyphsOf(rows[r]);
                    }
                }
            }
        }
    }
}

}  // namespace
