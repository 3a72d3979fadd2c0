// The weekly job as the sysop runs it: the guide's cron line on a fresh
// history, Monday after Monday under a faked clock in a zone with DST;
// periods by the local calendar; a query right after the recording run
// showing that run's marks; user bases that are not recorded; pruning, a
// hand-edited history and one of the earlier schema.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

using toptest::User;

// Central European time with its DST rule, written out so that no time zone
// database is needed.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr std::int64_t day = 86400;

std::int64_t utc(int year, int month, int dayOfMonth, int hour, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = dayOfMonth;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&t));
}

std::map<std::string, std::string> at(std::int64_t seconds, const char* zone = berlin) {
    return {{"TALLYROW_TOP_TIME", std::to_string(seconds)}, {"TZ", zone}};
}

void runSql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::int64_t count(const toptest::TopBbs& bbs, const std::string& sql) { return toptest::historyQuery(bbs.history(), sql); }

// A history is whole: SQLite finds no damage, every snapshot holds all its
// users, and no chunk is left without its snapshot.
void expectWhole(const toptest::TopBbs& bbs) {
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check != 'ok'"), 0);
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot s WHERE s.users != (SELECT coalesce(sum(users), 0) "
                         "FROM counters c WHERE c.snapshot = s.id)"),
              0);
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM counters WHERE snapshot NOT IN (SELECT id FROM snapshot)"), 0);
}

// The names of a display file's rows, in order, and its title line.
std::vector<std::string> rowNames(const std::string& file) {
    std::vector<std::string> names;
    const std::string mark = "@X01. @X07";
    for (std::size_t pos = 0; (pos = file.find(mark, pos)) != std::string::npos; pos += mark.size()) {
        std::string name = file.substr(pos + mark.size(), 21);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

std::string titleOf(const std::string& file) {
    const auto start = file.find("@X13");
    if (start == std::string::npos) return "";
    std::string title = file.substr(start + 4, file.find('\xDD', start) - start - 4);
    title.erase(title.find_last_not_of(' ') + 1);
    return title;
}

// The guide's weekly line for the top list, with the paths of this tree and
// of the programs built.
std::string guideWeeklyCommand(const toptest::TopBbs& bbs) {
    const std::string readme = testkit::readFile(fs::path(TALLYROW_SOURCE_DIR) / "docs" / "top-lists.md");
    std::string line;
    for (std::size_t pos = 0; (pos = readme.find("```cron\n", pos)) != std::string::npos; pos += 8) {
        const std::string candidate = readme.substr(pos + 8, readme.find('\n', pos + 8) - pos - 8);
        if (candidate.find("tallyrow-top") != std::string::npos) line = candidate;
    }
    EXPECT_FALSE(line.empty()) << "no cron line with tallyrow-top in docs/top-lists.md";
    // The five schedule fields go; the command stays as written.
    for (int field = 0; field < 5; ++field) line = line.substr(line.find_first_not_of(' ', line.find(' ')));
    auto replaceAll = [&line](const std::string& from, const std::string& to) {
        for (std::size_t pos = 0; (pos = line.find(from, pos)) != std::string::npos; pos += to.size())
            line.replace(pos, from.size(), to);
    };
    replaceAll("/usr/bin/tallyrow-top", TALLYROW_TOP_BINARY);
    replaceAll("/usr/bin/tallyrow ", std::string(testkit::tallyrowBinary()) + " ");
    replaceAll("/var/log/tallyrow.log", bbs.dir.str() + "/tallyrow.log");
    replaceAll("/srv/bbs", bbs.dir.str());
    return line;
}

// The users' lifetime upload bytes, Monday after Monday: growth that
// reorders the week's list, a sysop who is left out, a user who stops.
struct Week {
    std::int32_t steady, rising, burst, sysop, idle;
};
const std::vector<Week> mondays = {
    {5000, 100, 800, 9000, 3000},  {5300, 200, 800, 9900, 3000},   {5600, 700, 1600, 10900, 3000},
    {5900, 1500, 1600, 11900, 3000}, {6200, 2500, 1650, 12900, 3000},
};

std::vector<User> usersOf(const Week& w) {
    return {{"STEADY", w.steady, 1, 1}, {"RISING", w.rising, 1, 1}, {"BURST", w.burst, 1, 1},
            {"SYSOP", w.sysop, 1, 1},   {"IDLE", w.idle, 1, 1}};
}

// The week's list by the README line's rules: the increase, the sysop left
// out, zeros hidden, ties in file order.
std::vector<std::string> weekList(const Week& now, const Week& before) {
    const std::vector<User> a = usersOf(now), b = usersOf(before);
    std::vector<std::pair<std::int32_t, std::string>> grown;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != "SYSOP" && a[i].upBytes > b[i].upBytes) grown.emplace_back(a[i].upBytes - b[i].upBytes, a[i].name);
    std::stable_sort(grown.begin(), grown.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<std::string> names;
    for (const auto& g : grown) names.push_back(g.second);
    return names;
}

TEST(TopWeekly, TheGuidesCronLineOnAFreshHistoryRanksTheWeekFromTheSecondMonday) {
    toptest::TopBbs bbs;
    bbs.dir.write("top-exclude.txt", "; the board's own accounts\nSYSOP\n");
    const std::string command = guideWeeklyCommand(bbs);
    // Monday 05:00 local, five weeks across the end of summer time, each run
    // starting a little earlier or later than the one before.
    const std::vector<std::int64_t> starts = {utc(2026, 10, 12, 3, 0, 20), utc(2026, 10, 19, 2, 59, 50),
                                              utc(2026, 10, 26, 4, 0, 40), utc(2026, 11, 2, 4, 0, 5),
                                              utc(2026, 11, 9, 3, 59, 30)};
    const fs::path list = bbs.data() / "topweek.pcb";
    for (std::size_t k = 0; k < mondays.size(); ++k) {
        SCOPED_TRACE("Monday " + std::to_string(k + 1));
        bbs.setUsers(usersOf(mondays[k]));
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.env = at(starts[k]);
        const auto result = testkit::run("/bin/sh", {"-c", command}, options);
        ASSERT_EQ(result.exitCode, 0) << testkit::readFile(bbs.dir.path() / "tallyrow.log");
        const std::string file = testkit::readFile(list);
        if (k == 0) {
            // The history starts now: a list without rows that says so.
            EXPECT_EQ(titleOf(file), "Top 11 Uploaded Bytes Since 2026-10-12") << file;
            EXPECT_TRUE(rowNames(file).empty()) << file;
        } else {
            EXPECT_EQ(titleOf(file), "Top 11 Uploaded Bytes - This Week") << file;
            EXPECT_EQ(rowNames(file), weekList(mondays[k], mondays[k - 1])) << file;
        }
        EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot"), static_cast<std::int64_t>(k + 1));
    }
    // Nothing in the log but the runs' own lines: no failure.
    EXPECT_EQ(testkit::readFile(bbs.dir.path() / "tallyrow.log").find("(exit "), std::string::npos)
        << testkit::readFile(bbs.dir.path() / "tallyrow.log");
    expectWhole(bbs);
}

// A recording run with a history younger than its period ranks since the
// oldest snapshot and says so.
TEST(TopWeekly, AYoungHistoryRanksSinceItsOldestSnapshot) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 100}, {"TWO", 50}});
    const std::vector<std::string> record = {"--history", bbs.history(), "--record", "--period", "month", "--json",
                                             "1", "-"};
    const auto first = bbs.top(record, at(utc(2026, 11, 2, 4)));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("\"since\":\"2026-11-02T04:00:00Z\",\"until\":\"2026-11-02T04:00:00Z\",\"partial\":true},"
                             "\"rows\":[]}"),
              std::string::npos)
        << first.out;
    bbs.setUsers({{"ONE", 130}, {"TWO", 250}});
    const auto second = bbs.top(record, at(utc(2026, 11, 16, 4)));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("\"since\":\"2026-11-02T04:00:00Z\",\"until\":\"2026-11-16T04:00:00Z\",\"partial\":true}"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(toptest::jsonRows(second.out),
              (std::vector<toptest::JsonRow>{{"TWO", "200", "null"}, {"ONE", "30", "null"}}));
    // The display file's title carries the local date of that snapshot.
    const auto display = bbs.top({"--history", bbs.history(), "--record", "--period", "month", "--by", "ratio",
                                  "--top", "99", "1", "-"},
                                 at(utc(2026, 11, 23, 4)));
    ASSERT_EQ(display.exitCode, 0) << display.err;
    EXPECT_EQ(titleOf(display.out), "Top 99 Upload/Download Ratio Since 2026-11-02") << display.out;
    // A month later the month is whole again.
    const auto whole = bbs.top(record, at(utc(2026, 12, 2, 4)));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("\"days\":30,\"since\":\"2026-11-02T04:00:00Z\",\"until\":\"2026-12-02T04:00:00Z\","
                             "\"partial\":false}"),
              std::string::npos)
        << whole.out;
}

// Snapshots of a weekly and a monthly job at 05:00 local time, a little
// late or early, and the one each period starts at.
TEST(TopWeekly, PeriodsFollowTheLocalCalendar) {
    struct Row {
        const char* name;
        std::vector<std::int64_t> snapshots;
        const char* period;
        std::int64_t now;
        const char* since;  // "" : the reader stops with 65
        int days;
    };
    const std::vector<Row> rows = {
        // Summer time starts on 2027-03-28: last Monday's 05:00 was 167 hours
        // ago, and last week's run started 40 seconds later than this one.
        {"the week summer time starts",
         {utc(2027, 3, 15, 4, 0, 40), utc(2027, 3, 22, 4, 0, 40)}, "week", utc(2027, 3, 29, 3), "2027-03-22T04:00:40Z", 7},
        // Summer time ends on 2026-10-25: 169 hours.
        {"the week summer time ends",
         {utc(2026, 10, 12, 3, 0, 40), utc(2026, 10, 19, 3, 0, 40)}, "week", utc(2026, 10, 26, 4), "2026-10-19T03:00:40Z", 7},
        // Two hours younger than the week still start it; more do not.
        {"two hours short of a week",
         {utc(2026, 11, 2, 6, 0, 0)}, "week", utc(2026, 11, 9, 4), "2026-11-02T06:00:00Z", 7},
        {"more than two hours short",
         {utc(2026, 11, 2, 6, 0, 1)}, "week", utc(2026, 11, 9, 4), "", 7},
        // A monthly job on March 1 covers February.
        {"the month on March 1",
         {utc(2027, 1, 1, 4), utc(2027, 2, 1, 4)}, "month", utc(2027, 3, 1, 4), "2027-02-01T04:00:00Z", 28},
        {"the month on March 31, summer time",
         {utc(2027, 1, 31, 4), utc(2027, 2, 28, 4)}, "month", utc(2027, 3, 31, 3), "2027-02-28T04:00:00Z", 31},
        {"the month on January 1",
         {utc(2026, 11, 1, 4), utc(2026, 12, 1, 4)}, "month", utc(2027, 1, 1, 4), "2026-12-01T04:00:00Z", 31},
        // N days are N x 24 hours: across the DST step 30d reaches an hour
        // further back on the local clock than 30 calendar days would.
        {"30d across summer time", {utc(2027, 3, 1, 4), utc(2027, 3, 3, 5, 0, 30)}, "30d", utc(2027, 4, 2, 3),
         "2027-03-01T04:00:00Z", 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        toptest::TopBbs bbs;
        bbs.setUsers({{"ONE", 10}});
        for (std::int64_t t : r.snapshots)
            ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(t)).exitCode, 0);
        const auto result =
            bbs.top({"--history", bbs.history(), "--period", r.period, "--json", "1", "-"}, at(r.now));
        if (*r.since == '\0') {
            EXPECT_EQ(result.exitCode, 65) << result.out;
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("\"days\":") + std::to_string(r.days) + ",\"since\":\"" + r.since + "\""),
                  std::string::npos)
            << result.out;
    }
}

// The same lists, with and without a snapshot an hour before: the marks
// the recording run wrote are the marks a query right after it shows.
TEST(TopWeekly, AQueryRightAfterTheRecordingShowsItsMarks) {
    toptest::TopBbs bbs;
    const std::vector<std::vector<User>> weeks = {
        {{"A", 100}, {"B", 100}, {"C", 100}},
        {{"A", 400}, {"B", 200}, {"C", 150}},
        {{"A", 450}, {"B", 500}, {"C", 160}, {"D", 900}},
    };
    const std::int64_t monday = utc(2026, 11, 2, 4);
    std::string recorded;
    for (std::size_t k = 0; k < weeks.size(); ++k) {
        bbs.setUsers(weeks[k]);
        const auto result = bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--json", "1", "-"},
                                    at(monday + static_cast<std::int64_t>(k) * 7 * day));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        recorded = result.out;
        if (k == 1) {
            // The first week's list: nothing before it to move from.
            EXPECT_EQ(toptest::jsonRows(result.out),
                      (std::vector<toptest::JsonRow>{{"A", "300", "null"}, {"B", "100", "null"}, {"C", "50", "null"}}));
        }
    }
    // D is new in the list and first, A fell behind B, C behind them.
    const std::vector<toptest::JsonRow> marks = {{"D", "900", "\"new\""}, {"B", "300", "0"}, {"A", "50", "-2"},
                                                 {"C", "10", "-1"}};
    EXPECT_EQ(toptest::jsonRows(recorded), marks) << recorded;
    const std::int64_t recording = monday + 14 * day;
    for (std::int64_t later : {5, 3600, 7200}) {
        SCOPED_TRACE(later);
        const auto query = bbs.top({"--history", bbs.history(), "--period", "week", "--json", "1", "-"},
                                   at(recording + later));
        ASSERT_EQ(query.exitCode, 0) << query.err;
        EXPECT_EQ(toptest::jsonRows(query.out), marks) << query.out;
    }
    // Past the slack the recorded snapshot is the previous list: nobody moved.
    const auto after = bbs.top({"--history", bbs.history(), "--period", "week", "--json", "1", "-"},
                               at(recording + 7201));
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(toptest::jsonRows(after.out),
              (std::vector<toptest::JsonRow>{{"D", "900", "0"}, {"B", "300", "0"}, {"A", "50", "0"}, {"C", "10", "0"}}));
    // The display file carries the same marks as the recording run's.
    const auto display = bbs.top({"--history", bbs.history(), "--period", "week", "1", "-"}, at(recording + 60));
    ASSERT_EQ(display.exitCode, 0) << display.err;
    EXPECT_EQ(rowNames(display.out), (std::vector<std::string>{"D", "B", "A", "C"}));
    EXPECT_NE(display.out.find("\r\n@X03*  1@X01. @X07D"), std::string::npos) << display.out;
}

// A user base with no user is not recorded, so it never starts a period;
// a missing one stops the run with nothing recorded.
TEST(TopWeekly, AnEmptyOrMissingUserBaseRecordsNothing) {
    struct Row {
        const char* name;
        std::function<void(const toptest::TopBbs&)> prepare;
        int status;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"empty", [](const toptest::TopBbs& b) { b.dir.write("TOLVEN/DATA/USERS.DAT", ""); }, 0,
         "USERS.DAT holds no user: no snapshot recorded"},
        {"shorter than a record", [](const toptest::TopBbs& b) { b.dir.write("TOLVEN/DATA/USERS.DAT", std::string(500, 'x')); },
         0, "USERS.DAT holds no user: no snapshot recorded"},
        {"missing", [](const toptest::TopBbs& b) { fs::remove(b.data() / "USERS.DAT"); }, 2, "USERS.DAT"},
    };
    const std::int64_t monday = utc(2026, 11, 2, 4);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        toptest::TopBbs bbs;
        bbs.setUsers({{"ONE", 1000}, {"TWO", 500}});
        ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(monday)).exitCode, 0);
        r.prepare(bbs);
        const auto empty = bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--keep-weeks", "1",
                                    "1", "-"},
                                   at(monday + 7 * day));
        EXPECT_EQ(empty.exitCode, r.status) << empty.err;
        EXPECT_NE(empty.err.find(r.message), std::string::npos) << empty.err;
        EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot"), 1);
        // The next week still ranks the increase since the real snapshot.
        bbs.setUsers({{"ONE", 1100}, {"TWO", 800}});
        const auto next = bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--json", "1", "-"},
                                  at(monday + 14 * day));
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(toptest::jsonRows(next.out),
                  (std::vector<toptest::JsonRow>{{"TWO", "300", "null"}, {"ONE", "100", "null"}}));
        EXPECT_NE(next.out.find("\"since\":\"2026-11-02T04:00:00Z\""), std::string::npos) << next.out;
    }
}

std::vector<User> bigBase(int week) {
    std::vector<User> users;
    for (int i = 0; i < 3000; ++i)
        users.push_back({"USER NUMBER " + std::to_string(i), 1000 * week + (i * 7919) % 100000, week, i % 300, 1, 1e6});
    return users;
}

// --keep-weeks N keeps the last N weeks and the newest snapshot before
// them, in the recording's transaction; the lists and their marks go on.
TEST(TopWeekly, KeepWeeksPrunesWhatNoLaterRunNeeds) {
    toptest::TopBbs bbs;
    const std::int64_t monday = utc(2026, 11, 2, 4);
    std::vector<std::int64_t> sizes;
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        bbs.setUsers(bigBase(k));
        // Each run a little earlier than the one a week before.
        const auto result = bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--keep-weeks", "2",
                                     "--json", "1", "-"},
                                    at(monday + k * 7 * day - k * 30));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Kept: this week's, last week's and the one two weeks old that
        // starts a two-week period (the runs start earlier each week).
        EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot"), std::min(k + 1, 3));
        EXPECT_EQ(count(bbs, "SELECT min(taken) FROM snapshot"), k < 3 ? monday : monday + (k - 2) * (7 * day - 30));
        if (k >= 2) {
            const auto rows = toptest::jsonRows(result.out);
            ASSERT_FALSE(rows.empty());
            EXPECT_NE(rows.front().movement, "null") << result.out;
        }
        expectWhole(bbs);
        EXPECT_EQ(count(bbs, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
        sizes.push_back(static_cast<std::int64_t>(fs::file_size(bbs.history())));
    }
    // The pages of pruned snapshots go back: the file stays at the size of
    // the snapshots it keeps.
    for (std::size_t k = 3; k < sizes.size(); ++k) EXPECT_LE(sizes[k], sizes[2] + sizes[0] / 4) << k;
    const auto inspect = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", bbs.history()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("\n3 snapshots, " + std::to_string(fs::file_size(bbs.history())) + " bytes ("),
              std::string::npos)
        << inspect.out;

    // Fewer weeks than the period ranked keep its start all the same: the
    // month stays whole and its marks go on.
    toptest::TopBbs monthly;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("month " + std::to_string(k));
        monthly.setUsers(bigBase(k));
        const auto result = monthly.top({"--history", monthly.history(), "--record", "--period", "month",
                                         "--keep-weeks", "1", "--json", "1", "-"},
                                        at(monday + k * 7 * day));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (k >= 5) {
            EXPECT_NE(result.out.find("\"partial\":false"), std::string::npos) << result.out;
            EXPECT_NE(toptest::jsonRows(result.out).front().movement, "null") << result.out;
        }
    }
    EXPECT_LT(count(monthly, "SELECT count(*) FROM snapshot"), 8);

    // Only with --record, and a number of weeks.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--history", bbs.history(), "--keep-weeks", "2", "1", "-"},
             {"--history", bbs.history(), "--record", "--keep-weeks", "0", "1", "-"},
             {"--history", bbs.history(), "--record", "--keep-weeks", "2w", "1", "-"}}) {
        const auto refused = bbs.top(args);
        EXPECT_EQ(refused.exitCode, 64) << args[2];
        EXPECT_NE(refused.err.find("--keep-weeks"), std::string::npos) << refused.err;
    }
}

// The fewest weeks kept change no mark: week after week the pruned
// history's lists, and a query's right after each recording, are those of
// a history that keeps everything.
TEST(TopWeekly, PruningToOneWeekKeepsTheMarks) {
    toptest::TopBbs bbs;
    const std::string full = (bbs.dir.path() / "full.db").string();
    const std::int64_t monday = utc(2026, 11, 2, 4);
    for (std::size_t k = 0; k < mondays.size(); ++k) {
        SCOPED_TRACE(k);
        bbs.setUsers(usersOf(mondays[k]));
        const std::int64_t now = monday + static_cast<std::int64_t>(k) * 7 * day;
        const auto pruned = bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--keep-weeks", "1",
                                     "--json", "1", "-"},
                                    at(now));
        const auto kept = bbs.top({"--history", full, "--record", "--period", "week", "--json", "1", "-"}, at(now));
        ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
        ASSERT_EQ(kept.exitCode, 0) << kept.err;
        EXPECT_EQ(toptest::jsonRows(pruned.out), toptest::jsonRows(kept.out)) << pruned.out << kept.out;
        if (k >= 2) {
            EXPECT_NE(toptest::jsonRows(pruned.out).front().movement, "null") << pruned.out;
        }
        if (k == 0) continue;  // a reader needs a snapshot a week old
        const auto query = bbs.top({"--history", bbs.history(), "--period", "week", "--json", "1", "-"}, at(now + 60));
        ASSERT_EQ(query.exitCode, 0) << query.err;
        EXPECT_EQ(toptest::jsonRows(query.out), toptest::jsonRows(kept.out)) << query.out;
    }
    EXPECT_LT(count(bbs, "SELECT count(*) FROM snapshot"), static_cast<std::int64_t>(mondays.size()));
    expectWhole(bbs);
}

// A snapshot deleted by hand (as the sqlite3 shell does it, without the
// link to its rows enforced) leaves rows behind: the next recordings take a
// new id, and the next prune removes the rows.
TEST(TopWeekly, AHandDeletedSnapshotDoesNotStopLaterRecordings) {
    toptest::TopBbs bbs;
    const std::int64_t monday = utc(2026, 11, 2, 4);
    for (int k = 0; k < 3; ++k) {
        bbs.setUsers(bigBase(k));
        ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(monday + k * 7 * day)).exitCode, 0);
    }
    runSql(bbs.history(), "DELETE FROM snapshot WHERE id = (SELECT max(id) FROM snapshot)");
    runSql(bbs.history(), "DELETE FROM snapshot WHERE id = (SELECT min(id) FROM snapshot)");
    ASSERT_GT(count(bbs, "SELECT count(*) FROM counters WHERE snapshot NOT IN (SELECT id FROM snapshot)"), 0);
    for (int k = 3; k < 5; ++k) {
        SCOPED_TRACE(k);
        bbs.setUsers(bigBase(k));
        const auto result =
            bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--json", "1", "-"},
                    at(monday + k * 7 * day));
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot"), 3);
    const auto pruned = bbs.top({"--history", bbs.history(), "--record", "--keep-weeks", "52", "1", "-"},
                                at(monday + 5 * 7 * day));
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot"), 4);
    expectWhole(bbs);
}

// A history of the earlier schema (no index on the times, rows not tied to
// their snapshot) is read as it is, and made the current schema by the next
// recording, in its transaction; rows of no snapshot are left behind.
TEST(TopWeekly, AnEarlierSchemaIsReadAndBroughtUpToDate) {
    toptest::TopBbs bbs;
    const std::int64_t monday = utc(2026, 11, 2, 4);
    for (int k = 0; k < 2; ++k) {
        bbs.setUsers(bigBase(k));
        ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(monday + k * 7 * day)).exitCode, 0);
    }
    // The earlier schema's tables, with a stray chunk of a deleted snapshot.
    runSql(bbs.history(),
           "DROP INDEX snapshot_taken;"
           "CREATE TABLE old_counters(snapshot INTEGER NOT NULL, first_slot INTEGER NOT NULL, users INTEGER NOT NULL, "
           "packed BLOB NOT NULL, PRIMARY KEY(snapshot, first_slot)) WITHOUT ROWID;"
           "INSERT INTO old_counters SELECT * FROM counters;"
           "INSERT INTO old_counters SELECT 99, first_slot, users, packed FROM counters WHERE snapshot = 1;"
           "DROP TABLE counters; ALTER TABLE old_counters RENAME TO counters; PRAGMA user_version = 1;");
    ASSERT_EQ(count(bbs, "SELECT count(*) FROM pragma_foreign_key_list('counters')"), 0);
    const std::string before = testkit::readFile(bbs.history());

    bbs.setUsers(bigBase(2));
    const auto read = bbs.top({"--history", bbs.history(), "--period", "week", "--json", "1", "-"},
                              at(monday + 14 * day));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(testkit::readFile(bbs.history()), before);
    const auto recorded =
        bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--json", "1", "-"}, at(monday + 14 * day));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_EQ(toptest::jsonRows(recorded.out), toptest::jsonRows(read.out));
    EXPECT_EQ(count(bbs, "PRAGMA user_version"), 3);
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM pragma_foreign_key_list('counters')"), 1);
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM sqlite_schema WHERE name = 'snapshot_taken'"), 1);
    EXPECT_EQ(count(bbs, "SELECT count(*) FROM snapshot"), 3);
    expectWhole(bbs);
}

}  // namespace

namespace {

// A run reads only the snapshots it compares: one whose rows are damaged
// stops only the runs that start from it.
TEST(TopWeekly, ARunReadsOnlyTheSnapshotsItCompares) {
    toptest::TopBbs bbs;
    const std::int64_t monday = utc(2026, 11, 2, 4);
    for (int k = 0; k < 4; ++k) {
        bbs.setUsers(bigBase(k));
        ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(monday + k * 7 * day)).exitCode, 0);
    }
    runSql(bbs.history(), "UPDATE counters SET packed = x'05' WHERE snapshot = (SELECT min(id) FROM snapshot)");
    bbs.setUsers(bigBase(4));
    const auto week = bbs.top({"--history", bbs.history(), "--record", "--period", "week", "--json", "1", "-"},
                              at(monday + 4 * 7 * day));
    ASSERT_EQ(week.exitCode, 0) << week.err;
    EXPECT_EQ(toptest::jsonRows(week.out).size(), 11u);
    // Four weeks back is the damaged snapshot.
    const auto month = bbs.top({"--history", bbs.history(), "--period", "28d", "1", "-"}, at(monday + 4 * 7 * day + 1));
    EXPECT_EQ(month.exitCode, 74);
    EXPECT_NE(month.err.find("damaged"), std::string::npos) << month.err;
}

}  // namespace
