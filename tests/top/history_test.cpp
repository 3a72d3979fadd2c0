// Histories built over simulated weeks: user bases recorded one after
// another give the week's and month's rankings and each row's movement that
// a model of the same rules gives; a slot taken over by a new caller, a
// counter edited down, a period without a snapshot that old.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace {

using toptest::JsonRow;
using toptest::User;

constexpr std::int64_t day = 86400;
constexpr std::int64_t start = 1798000000;  // 2026-12-23T04:26:40Z

// The week-k user base: growth patterns that cross each other, a user whose
// slot is taken over by a new caller in week 3, one whose counter a sysop
// cut in week 2, one who joins in week 4.
std::vector<User> weekBase(int k) {
    std::vector<User> users = {
        {"STEADY", 1000 + 100 * k, 10 + k, 50 + 5 * k, 3 * k, 5000.0 + 1000 * k},
        {"LATE BLOOMER", 100 + (k >= 3 ? 900 * (k - 2) : 10 * k), 5 + 3 * k, 7 + k * k, 0, 10.0},
        {"OLD USER", 5000 + 30 * k, 40, 100 + k, 9, 100.0 * k},
        {"BURST", 200 + (k == 2 ? 2000 : 0) + (k > 2 ? 2050 : 0), 2 + (k > 1 ? 20 : 0), 9 + 2 * k, k, 0.0},
        {"QUIET", 300, 3, 3, 3, 300.0},
        {"EDITED", k == 2 ? 100 : 800 + 150 * k, 8 + k, 8 + 2 * k, k * 2, 80.0 * k},
    };
    if (k >= 3) users[2] = {"NEW USER", 40 * (k - 2), k, k - 2, 1, 5.0};
    if (k >= 4) users.push_back({"NEWCOMER", 600 * (k - 3), 6, 2 * (k - 3), 0, 1.0});
    return users;
}

long double counterOf(const std::string& key, const User& u) {
    if (key == "up-bytes") return u.upBytes;
    if (key == "up-files") return u.upFiles;
    if (key == "calls") return u.calls;
    if (key == "down-files") return u.downFiles;
    return u.downBytes;
}

// The model: per slot, the increase over the earlier base when the name is
// the same there (else the whole figure); a decrease counts as 0.
struct Ranked {
    std::string name;
    long double value;
};
std::vector<Ranked> modelList(const std::vector<User>& now, const std::vector<User>* then, const std::string& key,
                              std::size_t top) {
    std::vector<Ranked> all;
    for (std::size_t slot = 0; slot < now.size(); ++slot) {
        const User& u = now[slot];
        auto grown = [&](const std::string& k) {
            long double v = counterOf(k, u);
            if (then && slot < then->size() && (*then)[slot].name == u.name) v -= counterOf(k, (*then)[slot]);
            return v < 0 ? 0 : v;
        };
        long double value = key == "ratio" ? grown("up-bytes") / std::max<long double>(1, grown("down-bytes")) : grown(key);
        all.push_back({u.name, value});
    }
    std::stable_sort(all.begin(), all.end(), [](const Ranked& a, const Ranked& b) { return a.value > b.value; });
    if (all.size() > top) all.resize(top);
    return all;
}

std::vector<std::string> namesOf(const std::vector<Ranked>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.name);
    return names;
}

std::vector<std::string> namesOf(const std::vector<JsonRow>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.name);
    return names;
}

// Each row's movement against the previous list, as JSON writes it: null
// without a previous list, "new" for a row that was not in it.
std::vector<std::string> modelMovement(const std::vector<Ranked>& now, const std::optional<std::vector<Ranked>>& before) {
    std::vector<std::string> moves;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!before) {
            moves.push_back("null");
            continue;
        }
        auto it = std::find_if(before->begin(), before->end(), [&](const Ranked& r) { return r.name == now[i].name; });
        moves.push_back(it == before->end() ? "\"new\"" : std::to_string(static_cast<long>(it - before->begin()) - long(i)));
    }
    return moves;
}

std::vector<std::string> movesOf(const std::vector<JsonRow>& rows) {
    std::vector<std::string> moves;
    for (const auto& r : rows) moves.push_back(r.movement);
    return moves;
}

std::map<std::string, std::string> at(std::int64_t seconds) { return {{"TALLYROW_TOP_TIME", std::to_string(seconds)}}; }

TEST(TopHistory, WeeksGiveTheWeeksRankingsAndMovement) {
    for (const char* key : {"up-bytes", "up-files", "calls", "ratio"}) {
        SCOPED_TRACE(key);
        toptest::TopBbs bbs;
        for (int k = 0; k <= 5; ++k) {
            SCOPED_TRACE("week " + std::to_string(k));
            bbs.setUsers(weekBase(k));
            const std::vector<std::string> args = {"--history", bbs.history(), "--record", "--json", "--by", key,
                                                   "--top", "5"};
            std::vector<std::string> weekArgs = args;
            weekArgs.insert(weekArgs.end(), {"--period", "week", "1", "-"});
            // Each week's run starts a little earlier than the last one did.
            const std::int64_t now = start + k * 7 * day - k * 13;
            if (k == 0) {
                std::vector<std::string> first = args;
                first.insert(first.end(), {"1", "-"});
                const auto result = bbs.top(first, at(now));
                ASSERT_EQ(result.exitCode, 0) << result.err;
                continue;
            }
            const auto result = bbs.top(weekArgs, at(now));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const auto rows = toptest::jsonRows(result.out);
            const auto base = weekBase(k), last = weekBase(k - 1);
            const auto expected = modelList(base, &last, key, 5);
            EXPECT_EQ(namesOf(rows), namesOf(expected)) << result.out;
            std::optional<std::vector<Ranked>> before;
            if (k >= 2) {
                const auto earlier = weekBase(k - 2);
                before = modelList(last, &earlier, key, 5);
            }
            EXPECT_EQ(movesOf(rows), modelMovement(expected, before)) << result.out;
        }
        EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 6);
        EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT sum(users) FROM counters"), 6 * 6 + 2);

        // The month (30 days) at week 5 starts at the week-0 snapshot.
        const auto month = bbs.top({"--history", bbs.history(), "--json", "--by", key, "--top", "5", "--period",
                                    "month", "1", "-"},
                                   at(start + 35 * day));
        ASSERT_EQ(month.exitCode, 0) << month.err;
        const auto now = weekBase(5), first = weekBase(0);
        EXPECT_EQ(namesOf(toptest::jsonRows(month.out)), namesOf(modelList(now, &first, key, 5))) << month.out;
        // 12 days back from week 5 the newest snapshot that old is week 3's.
        const auto days = bbs.top({"--history", bbs.history(), "--json", "--by", key, "--top", "5", "--period", "12d",
                                   "1", "-"},
                                  at(start + 35 * day));
        ASSERT_EQ(days.exitCode, 0) << days.err;
        const auto third = weekBase(3);
        EXPECT_EQ(namesOf(toptest::jsonRows(days.out)), namesOf(modelList(now, &third, key, 5))) << days.out;
    }
}

TEST(TopHistory, ValuesAreTheIncrease) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"GROWS", 100, 1, 1, 1, 10.0}, {"SHRINKS", 500, 5, 5, 5, 50.0}, {"TAKEN OVER", 900, 9, 9, 9, 90.0}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(start)).exitCode, 0);
    bbs.setUsers({{"GROWS", 350, 4, 2, 1, 30.0}, {"SHRINKS", 20, 5, 5, 5, 50.0}, {"NEW CALLER", 70, 2, 1, 0, 0.0}});
    const auto result =
        bbs.top({"--history", bbs.history(), "--period", "week", "--json", "1", "-"}, at(start + 7 * day));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("{\"rank\":1,\"name\":\"GROWS\",\"location\":\"\",\"value\":250,\"upBytes\":250,"
                              "\"upFiles\":3,\"calls\":1,\"downFiles\":0,\"downBytes\":20,\"movement\":null}"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("{\"rank\":2,\"name\":\"NEW CALLER\",\"location\":\"\",\"value\":70,\"upBytes\":70,"),
              std::string::npos);
    EXPECT_NE(result.out.find("{\"rank\":3,\"name\":\"SHRINKS\",\"location\":\"\",\"value\":0,\"upBytes\":0,"),
              std::string::npos);
    EXPECT_NE(result.out.find("\"period\":{\"name\":\"week\",\"days\":7,\"since\":\"2026-12-23T04:26:40Z\","
                              "\"until\":\"2026-12-30T04:26:40Z\",\"partial\":false}"),
              std::string::npos)
        << result.out;
    // Not recording: the history is only read.
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 1);
}

TEST(TopHistory, MovementMarksInTheDisplayFile) {
    toptest::TopBbs bbs;
    // Lifetime lists: the previous list is the one of the newest snapshot.
    std::vector<User> before, after;
    for (int i = 0; i < 14; ++i) before.push_back({std::string("U").append(std::to_string(i)), 1000 - i * 10});
    after = before;
    after[13].upBytes = 5000;  // from place 14 to 1: up 13, too many for one digit
    after[2].upBytes = 985;    // from 3 to 4, behind U1 (990) and U13
    after.push_back({"FRESH", 995});
    bbs.setUsers(before);
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "--top", "20", "1", "-"}, at(start)).exitCode, 0);
    bbs.setUsers(after);
    const auto result = bbs.top({"--history", bbs.history(), "--top", "20", "1", "list.pcb"}, at(start + day));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string file = testkit::readFile(bbs.dir.path() / "list.pcb");
    std::vector<std::string> marks;
    // Each row starts with the rank's colour code and its two marks, or
    // with the chart's two blanks and then the code.
    for (std::size_t pos = 0; (pos = file.find("\r\n", pos)) != std::string::npos; pos += 2) {
        if (pos + 8 > file.size()) continue;
        if (file.compare(pos + 2, 4, "@X03") == 0) marks.push_back(file.substr(pos + 6, 2));
        else if (file.compare(pos + 2, 6, "  @X03") == 0) marks.push_back("  ");
    }
    ASSERT_EQ(marks.size(), 15u);
    EXPECT_EQ(marks[0], "+ ");   // U13, up 13 places
    EXPECT_EQ(marks[1], "-1");   // U0: 1 to 2
    EXPECT_EQ(marks[2], "* ");   // FRESH
    EXPECT_EQ(marks[3], "-2");   // U1: 2 to 4
    EXPECT_EQ(marks[4], "-2");   // U2: 3 to 5
    EXPECT_EQ(marks[5], "-2");   // U3: 4 to 6
    EXPECT_EQ(marks[14], "-2");  // U12: 13 to 15
}

// A run that only reads stops on a period it cannot rank yet; a recording
// run records and writes its list all the same.
TEST(TopHistory, APeriodWithoutASnapshotThatOldStopsAReader) {
    toptest::TopBbs bbs;
    bbs.dir.write("out.pcb", "OLD");
    // A history with no snapshot in it: made by a run on an empty user base.
    bbs.dir.write("TOLVEN/DATA/USERS.DAT", "");
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(start)).exitCode, 0);
    bbs.setUsers({{"ONE", 10}});
    auto result = bbs.top({"--history", bbs.history(), "--period", "week", "1", "out.pcb"}, at(start));
    EXPECT_EQ(result.exitCode, 65);
    EXPECT_NE(result.err.find("the history holds no snapshot yet for --period week"), std::string::npos) << result.err;
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 0);

    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(start)).exitCode, 0);
    struct Row {
        const char* period;
        std::int64_t after;
        const char* age;
    };
    for (const Row& r : std::vector<Row>{{"week", 6 * day, "a week"},
                                         {"month", 27 * day, "a month"},
                                         {"1d", day - 7201, "1 day"},
                                         {"3d", 2 * day, "3 days"}}) {
        SCOPED_TRACE(r.period);
        result = bbs.top({"--history", bbs.history(), "--period", r.period, "1", "out.pcb"}, at(start + r.after));
        EXPECT_EQ(result.exitCode, 65);
        EXPECT_NE(result.err.find(std::string("no snapshot ") + r.age +
                                  " old yet (the oldest is from 2026-12-23T04:26:40Z) for --period " + r.period),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 1);
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    }
    // Two hours short of a week still counts; more does not.
    EXPECT_EQ(bbs.top({"--history", bbs.history(), "--period", "week", "1", "-"}, at(start + 7 * day - 7200)).exitCode,
              0);
    EXPECT_EQ(bbs.top({"--history", bbs.history(), "--period", "week", "1", "-"}, at(start + 7 * day - 7201)).exitCode,
              65);
}

}  // namespace

namespace {

TEST(TopHistory, InspectListsTheSnapshots) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 100, 1, 2, 3, 4000.0}, {"TWO", 50, 1, 1, 1, 1e19}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(start)).exitCode, 0);
    bbs.setUsers({{"ONE", 300, 2, 3, 4, 5000.0}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, at(start + 7 * day)).exitCode, 0);

    const auto text = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", bbs.history()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "taken                   users          upBytes    upFiles      calls  downFiles           downBytes\n"
              "2026-12-23T04:26:40Z        2              150          2          3          4 9223372036854775807\n"
              "2026-12-30T04:26:40Z        1              300          2          3          4                5000\n"
              "2 snapshots, " +
                  std::to_string(std::filesystem::file_size(bbs.history())) +
                  " bytes (0 of them free for new snapshots)\n");
    const auto json = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--json", "--history", bbs.history()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.substr(0, json.out.find('\n')),
              "{\"snapshot\":1,\"taken\":\"2026-12-23T04:26:40Z\",\"users\":2,\"upBytes\":150,\"upFiles\":2,"
              "\"calls\":3,\"downFiles\":4,\"downBytes\":9223372036854775807}");
    // Reading only: a read-only history lists as well; what is no history
    // does not.
    std::filesystem::permissions(bbs.history(), std::filesystem::perms::owner_read);
    EXPECT_EQ(testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", bbs.history()}).out, text.out);
    bbs.dir.write("other.db", "not a database at all, just text");
    const auto refused = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", (bbs.dir.path() / "other.db").string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not an SQLite database"), std::string::npos) << refused.err;
    EXPECT_EQ(testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history"}).exitCode, 2);
    EXPECT_EQ(testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", bbs.history(), "HOME"}).exitCode, 2);
}

}  // namespace
