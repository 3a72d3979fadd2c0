// Top lists of another board's users: the board and its user base named on
// the command line or in the settings, the rows built from the board's users
// (names decoded and shown as the chart's rows show them), the sysop and
// guest accounts hidden on request, the history kept for one board only, and
// the list computed without being written (the door's way).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lists/options.h"
#include "lists/top_run.h"
#include "process/runtime.h"
#include "support/fresh_kit.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace {

// A user of a fake board, as the tests name one.
boards::User boardUser(std::int64_t number, std::string name, std::int64_t upBytes, boards::Charset charset =
                                                                                       boards::Charset::utf8) {
    boards::User u;
    u.number = number;
    u.name = std::move(name);
    u.charset = charset;
    u.upBytes = upBytes;
    u.upFiles = upBytes / 1000;
    u.calls = 3;
    u.downFiles = 1;
    u.downBytes = 10;
    return u;
}

// A user base that hands out these users, in this order.
lists::UserSource fakeBase(const std::vector<boards::User>& users) {
    return [users](const boards::UserSink& each) {
        for (const boards::User& u : users) each(u);
        return boards::ReadFailure{};
    };
}

lists::TopOptions optionsOf(std::vector<std::string> args) {
    std::string error;
    auto o = lists::parseOptions(args, error);
    EXPECT_TRUE(o) << error;
    EXPECT_TRUE(lists::settleBoard(*o, "", "", error)) << error;
    return o ? *o : lists::TopOptions{};
}

// The program's stops thrown, so an in-process run can be looked at.
struct StopsThrow {
    StopsThrow() {
        process::setStopHandler([](int code) { throw process::ProgramStop{code}; });
    }
    ~StopsThrow() { process::setStopHandler(nullptr); }
};

// One in-process list of a fake board: computed, and written to OUT when
// the options name one.
struct BoardRun {
    testkit::FreshKit kit;
    process::Settings settings;
    std::string json;
    std::vector<std::string> lines;

    lists::ComputedList compute(const lists::TopOptions& o, const std::vector<boards::User>& users) {
        lists::topStartup(o, settings, kit());
        return lists::computeTopList(o, settings, kit(), fakeBase(users));
    }
    // The list's JSON (with --json) or display lines.
    void run(const lists::TopOptions& o, const std::vector<boards::User>& users) {
        lists::ComputedList list = compute(o, users);
        const std::string text = lists::listText(list, o);
        if (o.json) json = text;
        lines.clear();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        if (!o.out.empty() && o.out != "-") lists::writeTopList(list, o, kit());
    }
};

void runSql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Each snapshot's board and user base, oldest first: "board|path".
std::vector<std::string> sources(const std::string& database) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT board, users_path FROM snapshot ORDER BY taken, id", -1, &s, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "|" +
                              reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

std::vector<std::string> jsonNames(const std::string& json) {
    std::vector<std::string> names;
    for (const toptest::JsonRow& row : toptest::jsonRows(json)) names.push_back(row.name);
    return names;
}

// Every wrong pair of board and user base is a usage error (64) naming what
// is wrong; the settings fill in what the command line leaves out, the
// command line winning, and tolven named outright is today's run.
TEST(TopBoards, TheBoardAndItsUserBaseComeFromTheCommandLineOrTheSettings) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ADA", 500}, {"BOB", 700}});
    struct Row {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        const char* message;  // in the failure line, "" for a run that succeeds
    };
    const std::vector<Row> rows = {
        {{"--board"}, {}, 64, "option '--board' needs a value"},
        {{"--board", "pcboard", "1", "-"}, {}, 64, "--board takes tolven, synchronet, wwiv, mystic or enigma, not 'pcboard'"},
        {{"--board", "Synchronet", "1", "-"}, {}, 64, "--board takes"},
        {{"--board", "synchronet", "1", "-"}, {}, 64, "--board synchronet needs --users PATH"},
        {{"--users", "/sbbs/data/user/user.tab", "1", "-"}, {}, 64, "--users names another board's user base"},
        {{"--board", "tolven", "--users", "x", "1", "-"}, {}, 64, "--users names another board's user base"},
        {{"--board", "wwiv", "--users=", "1", "-"}, {}, 64, "--users needs the path of the board's user base"},
        {{"--hide-sysop=yes", "1", "-"}, {}, 64, "option '--hide-sysop' takes no value"},
        {{"--hide-guests=1", "1", "-"}, {}, 64, "option '--hide-guests' takes no value"},
        {{"1", "-"}, {{"TALLYROW_BOARD", "amiga"}}, 64, "TALLYROW_BOARD takes tolven, synchronet"},
        {{"1", "-"}, {{"TALLYROW_USERS", "/bbs/users.dat"}}, 64, "TALLYROW_USERS is set without TALLYROW_BOARD"},
        {{"1", "-"}, {{"TALLYROW_BOARD", "wwiv"}}, 64, "--board wwiv needs --users PATH"},
        {{"1", "-"}, {{"TALLYROW_BOARD", "tolven"}, {"TALLYROW_USERS", "/bbs/x"}}, 64, "TALLYROW_USERS names another"},
        // The setting's path is that board's: not taken for another one.
        {{"--board", "wwiv", "1", "-"}, {{"TALLYROW_BOARD", "synchronet"}, {"TALLYROW_USERS", "/sbbs/user.tab"}}, 64,
         "--board wwiv needs --users PATH"},
        {{"--board", "tolven", "1", "-"}, {}, 0, ""},
        {{"1", "-"}, {{"TALLYROW_BOARD", "tolven"}}, 0, ""},
        {{"--board", "tolven", "1", "-"}, {{"TALLYROW_BOARD", "synchronet"}, {"TALLYROW_USERS", "/sbbs/user.tab"}}, 0, ""},
        {{"--hide-sysop", "--hide-guests", "1", "-"}, {}, 0, ""},
    };
    const std::string today = bbs.top({"1", "-"}).out;
    ASSERT_FALSE(today.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const auto r = bbs.top(row.args, row.env);
        EXPECT_EQ(r.exitCode, row.status) << r.err;
        if (row.status == 0) {
            // Tolven named, or its hide flags given (its records keep no
            // sysop or guest mark), is today's list byte for byte.
            EXPECT_EQ(r.out, today);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        }
    }
    // The settings' pair completes a command line that names no board.
    std::string error;
    auto o = lists::parseOptions({"1", "-"}, error);
    ASSERT_TRUE(o);
    ASSERT_TRUE(lists::settleBoard(*o, "synchronet", "/sbbs/data/user/user.tab", error)) << error;
    EXPECT_EQ(o->board, boards::Kind::synchronet);
    EXPECT_EQ(o->usersFile, "/sbbs/data/user/user.tab");
    o = lists::parseOptions({"--users", "/elsewhere/user.tab", "1", "-"}, error);
    ASSERT_TRUE(o);
    ASSERT_TRUE(lists::settleBoard(*o, "synchronet", "/sbbs/data/user/user.tab", error)) << error;
    EXPECT_EQ(o->usersFile, "/elsewhere/user.tab");
}

// A board's names and locations are shown by the chart's rules: control
// characters as blanks, "@" as 0xA6; UTF-8 is decoded to CP437 for the
// display file (a character CP437 lacks as "?") and kept in JSON; counters
// beyond 32 bits are shown whole. Identity is (user number, name).
TEST(TopBoards, AnotherBoardsUsersMakeTheRowsAsTheChartShowsThem) {
    std::vector<boards::User> users = {
        boardUser(1, "Zo\xC3\xAB", 900),
        boardUser(2, "\xE6\x9D\x8E Long", 800),
        boardUser(5, "Ctl\x01\x1B[2J", 700),
        boardUser(9, "@X1Fhack", 600),
        boardUser(12, "Big", 5000000000),
        boardUser(13, "CP437 \x84", 500, boards::Charset::cp437),
        boardUser(14, "Bad \xC3", 400),
    };
    users[0].location = "K\xC3\xB6ln";
    users[1].location = "\xC2\x85line";
    BoardRun run;
    run.run(optionsOf({"--board", "synchronet", "--users", "user.tab", "1", "-"}), users);
    ASSERT_GT(run.lines.size(), users.size());
    const std::size_t first = run.lines.size() - users.size();
    auto row = [&](std::size_t place) { return run.lines[first + place - 1]; };
    // 5e9 bytes do not fit the column whole: in thousands, as the other
    // lists' columns show such a figure.
    EXPECT_NE(row(1).find("Big"), std::string::npos);
    EXPECT_NE(row(1).find("  5.000.000K  5.000K     3"), std::string::npos) << row(1);
    EXPECT_NE(row(2).find("Zo\x89 "), std::string::npos) << row(2);
    EXPECT_NE(row(2).find(" K\x94ln "), std::string::npos) << row(2);
    EXPECT_NE(row(3).find("? Long"), std::string::npos) << row(3);
    EXPECT_NE(row(3).find("  line"), std::string::npos) << row(3);
    EXPECT_NE(row(4).find("Ctl  [2J"), std::string::npos) << row(4);
    EXPECT_NE(row(5).find("\xA6X1Fhack"), std::string::npos) << row(5);
    EXPECT_NE(row(6).find("CP437 \x84"), std::string::npos) << row(6);
    EXPECT_NE(row(7).find("Bad \xC3"), std::string::npos) << row(7);
    for (const std::string& line : run.lines) EXPECT_EQ(line.find('\x1B'), std::string::npos);

    run.run(optionsOf({"--board", "synchronet", "--users", "user.tab", "--json", "1", "-"}), users);
    EXPECT_EQ(jsonNames(run.json),
              (std::vector<std::string>{"Big", "Zo\xC3\xAB", "\xE6\x9D\x8E Long", "Ctl  [2J", "\xC2\xAAX1Fhack",
                                        "CP437 \xC3\xA4", "Bad \xE2\x94\x9C"}));
    EXPECT_NE(run.json.find("\"location\":\"K\xC3\xB6ln\""), std::string::npos);
    EXPECT_NE(run.json.find("\"upBytes\":5000000000,"), std::string::npos);
}

// --hide-sysop and --hide-guests leave out the accounts the board marks,
// each on its own, beside --exclude; nothing else is left out.
TEST(TopBoards, TheHideOptionsLeaveOutTheBoardsSysopsAndGuests) {
    std::vector<boards::User> users = {boardUser(1, "Sysop", 900), boardUser(2, "Guest", 800),
                                       boardUser(3, "Both", 700), boardUser(4, "Caller", 600),
                                       boardUser(5, "Quiet", 500)};
    users[0].sysop = true;
    users[1].guest = true;
    users[2].sysop = users[2].guest = true;
    users[4].inactive = true;
    testkit::TempDir dir;
    const std::string exclude = dir.write("exclude.txt", "caller\n").string();
    struct Row {
        std::vector<std::string> flags;
        std::vector<std::string> names;
    };
    const std::vector<Row> rows = {
        {{}, {"Sysop", "Guest", "Both", "Caller", "Quiet"}},
        {{"--hide-sysop"}, {"Guest", "Caller", "Quiet"}},
        {{"--hide-guests"}, {"Sysop", "Caller", "Quiet"}},
        {{"--hide-sysop", "--hide-guests"}, {"Caller", "Quiet"}},
        {{"--hide-sysop", "--exclude", exclude}, {"Guest", "Quiet"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.flags));
        std::vector<std::string> args = {"--board", "wwiv", "--users", "user.lst", "--json"};
        args.insert(args.end(), r.flags.begin(), r.flags.end());
        args.insert(args.end(), {"1", "-"});
        BoardRun run;
        run.run(optionsOf(args), users);
        EXPECT_EQ(jsonNames(run.json), r.names);
    }
}

// A hidden sysop is left out of the previous list too: the others' marks
// are their places among the users shown.
TEST(TopBoards, TheHiddenAreLeftOutOfThePreviousListToo) {
    testkit::TempDir dir;
    const std::string history = (dir.path() / "top.db").string();
    auto record = [&](std::int64_t at, std::int64_t ann, std::int64_t ben) {
        std::vector<boards::User> users = {boardUser(1, "Sysop", 5000), boardUser(2, "Ann", ann), boardUser(3, "Ben", ben)};
        users[0].sysop = true;
        BoardRun run;
        run.settings.topTime = std::to_string(at);
        run.run(optionsOf({"--board", "synchronet", "--users", "user.tab", "--history", history, "--record",
                           "--hide-sysop", "--json", "1", (dir.path() / "top.json").string()}),
                users);
        return toptest::jsonRows(run.json);
    };
    record(1793592000, 500, 400);
    EXPECT_EQ(record(1793592000 + 86400, 600, 700),
              (std::vector<toptest::JsonRow>{{"Ben", "700", "1"}, {"Ann", "600", "-1"}}));
}

// The users must come in ascending user numbers, as the history's baseline
// and its chunks walk them: a reader that breaks the order stops the run
// (66) before anything is recorded.
TEST(TopBoards, UsersOutOfOrderStopTheRun) {
    StopsThrow stops;
    for (const std::vector<std::int64_t>& numbers : {std::vector<std::int64_t>{1, 3, 2}, {4, 4}}) {
        std::vector<boards::User> users;
        for (std::int64_t n : numbers) users.push_back(boardUser(n, "U" + std::to_string(n), 100 * n));
        BoardRun run;
        try {
            run.run(optionsOf({"--board", "mystic", "--users", "users.dat", "1", "-"}), users);
            ADD_FAILURE() << "no stop";
        } catch (const process::ProgramStop& stop) {
            EXPECT_EQ(stop.code, lists::exitUserBase);
        }
    }
}

// A board's history ranks its periods and marks its movement as tolven's
// does, by (user number, name): a number reused by a new name is a new user.
// A list computed and never written (the door's) leaves the history as it
// was, its transaction rolled back.
TEST(TopBoards, ABoardsHistoryGivesPeriodsAndMovement) {
    testkit::TempDir dir;
    const std::string history = (dir.path() / "top.db").string();
    const std::string out = (dir.path() / "top.json").string();
    const std::int64_t monday = 1793592000;  // 2026-11-02T04:00:00Z
    auto record = [&](std::int64_t at, const std::vector<boards::User>& users, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--board", "enigma", "--users", "user.sqlite3", "--history", history,
                                         "--record", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"1", out});
        BoardRun run;
        run.settings.topTime = std::to_string(at);
        run.run(optionsOf(args), users);
        return toptest::jsonRows(run.json);
    };
    record(monday, {boardUser(1, "Ann", 100), boardUser(2, "Ben", 200), boardUser(7, "Cy", 300)});
    const auto week = record(monday + 7 * 86400,
                             {boardUser(1, "Ann", 900), boardUser(2, "Ben", 250), boardUser(7, "Dee", 400)},
                             {"--period", "week"});
    EXPECT_EQ(week, (std::vector<toptest::JsonRow>{{"Ann", "800", "null"}, {"Dee", "400", "null"},
                                                   {"Ben", "50", "null"}}));
    // User 7 is someone new under a new name.
    const auto lifetime = record(monday + 8 * 86400, {boardUser(1, "Ann", 950), boardUser(2, "Ben", 1000),
                                                      boardUser(7, "Eve", 300)});
    EXPECT_EQ(lifetime, (std::vector<toptest::JsonRow>{{"Ben", "1000", "2"}, {"Ann", "950", "-1"},
                                                       {"Eve", "300", "\"new\""}}));
    EXPECT_EQ(toptest::historyQuery(history, "SELECT count(*) FROM snapshot"), 3);

    // Computed only: the rows are there, nothing is recorded or written.
    const std::string before = testkit::readFile(history);
    {
        BoardRun run;
        run.settings.topTime = std::to_string(monday + 9 * 86400);
        auto o = optionsOf({"--board", "enigma", "--users", "user.sqlite3", "--history", history, "--record",
                            "--period", "week", "1", "-"});
        o.out = "";
        lists::ComputedList list = run.compute(o, {boardUser(1, "Ann", 990), boardUser(2, "Ben", 260)});
        ASSERT_EQ(list.view.rows.size(), 2u);
        EXPECT_EQ(list.view.rows[0].user.name, "Ann");
        EXPECT_EQ(list.view.rows[0].figures.upBytes, 890);
        EXPECT_EQ(list.view.movement.size(), 2u);
        EXPECT_TRUE(list.recorded);
    }
    EXPECT_EQ(testkit::readFile(history), before);
    EXPECT_EQ(toptest::historyQuery(history, "SELECT count(*) FROM snapshot"), 3);
}

// Each snapshot records its board and user base; a history is one board's,
// and a run of another board is refused (74) naming both, before a user is
// read; a history of the earlier schema is tolven's, and a recording brings
// it to the current schema with its snapshots marked so.
TEST(TopBoards, AHistoryIsRefusedForAnotherBoardNamingBoth) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ADA", 500}, {"BOB", 700}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}).exitCode, 0);
    EXPECT_EQ(sources(bbs.history()), (std::vector<std::string>{"tolven|C:\\TOLVEN\\DATA\\USERS.DAT"}));
    const std::string before = testkit::readFile(bbs.history());
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--record"}, {}}) {
        std::vector<std::string> args = {"--board", "synchronet", "--users", "/sbbs/data/user/user.tab", "--history",
                                         bbs.history()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"1", "-"});
        const auto r = bbs.top(args);
        EXPECT_EQ(r.exitCode, 74) << r.err;
        EXPECT_NE(r.err.find("the history of a tolven C:\\TOLVEN\\DATA\\USERS.DAT board, not of this run's "
                             "synchronet /sbbs/data/user/user.tab; nothing written (exit 74)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(testkit::readFile(bbs.history()), before);

    // A board's history, refused for tolven and for a third board.
    testkit::TempDir dir;
    const std::string history = (dir.path() / "board.db").string();
    {
        BoardRun run;
        run.settings.topTime = "1793592000";
        run.run(optionsOf({"--board", "enigma", "--users", "db/user.sqlite3", "--history", history, "--record",
                           "--json", "1", (dir.path() / "out.json").string()}),
                {boardUser(1, "Ann", 100)});
    }
    const std::string users = (std::filesystem::current_path() / "db/user.sqlite3").string();
    EXPECT_EQ(sources(history), (std::vector<std::string>{"enigma|" + users}));
    const auto tolven = bbs.top({"--history", history, "1", "-"});
    EXPECT_EQ(tolven.exitCode, 74);
    EXPECT_NE(tolven.err.find("the history of a enigma " + users + " board, not of this run's tolven C:\\TOLVEN"),
              std::string::npos)
        << tolven.err;
    {
        StopsThrow stops;
        BoardRun run;
        try {
            run.run(optionsOf({"--board", "wwiv", "--users", "user.lst", "--history", history, "1", "-"}),
                    {boardUser(1, "Ann", 100)});
            ADD_FAILURE() << "no stop";
        } catch (const process::ProgramStop& stop) {
            EXPECT_EQ(stop.code, lists::exitHistory);
        }
    }

    // The earlier schema: no board recorded, every snapshot tolven's.
    runSql(bbs.history(), "ALTER TABLE snapshot DROP COLUMN board; ALTER TABLE snapshot DROP COLUMN users_path; "
                          "PRAGMA user_version = 2");
    const auto refused = bbs.top({"--board", "mystic", "--users", "/m/users.dat", "--history", bbs.history(), "1", "-"});
    EXPECT_EQ(refused.exitCode, 74);
    EXPECT_NE(refused.err.find("the history of a tolven board, not of this run's mystic /m/users.dat"), std::string::npos)
        << refused.err;
    const auto read = bbs.top({"--history", bbs.history(), "--json", "1", "-"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, {{"TALLYROW_TOP_TIME", "1893456000"}}).exitCode, 0);
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "PRAGMA user_version"), 3);
    EXPECT_EQ(sources(bbs.history()),
              (std::vector<std::string>{"tolven|", "tolven|C:\\TOLVEN\\DATA\\USERS.DAT"}));
}

}  // namespace
