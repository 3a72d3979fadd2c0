// The history is never left half-written: a database that cannot be used
// is refused with nothing written, recording runs take turns, and a run
// killed at any moment or failing at any host file call leaves the history
// whole (SQLite's journal) and OUT as it was. SQLite's own file calls do not
// go through the failure seam; the kills and the damaged, locked, read-only
// and newer databases stand in for them.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <functional>

#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

using toptest::User;

constexpr const char* wholeSnapshots =
    "SELECT count(*) FROM snapshot s WHERE s.users != (SELECT coalesce(sum(users), 0) FROM counters c "
    "WHERE c.snapshot = s.id)";
constexpr const char* damage = "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check != 'ok'";

std::vector<User> manyUsers(int n) {
    std::vector<User> users;
    for (int i = 0; i < n; ++i)
        users.push_back({"USER " + std::to_string(i), (i * 7919) % 100000, i % 50, i % 300, i % 70, double(i % 9000)});
    return users;
}

void runSql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::string recordedHistory(const toptest::TopBbs& bbs) {
    const auto result = bbs.top({"--history", bbs.history(), "--record", "1", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return testkit::readFile(bbs.history());
}

TEST(TopHistorySafety, UnusableDatabasesAreRefusedWithNothingWritten) {
    struct Row {
        const char* name;
        std::function<void(const toptest::TopBbs&)> prepare;
        std::vector<std::string> extra;  // besides --history FILE
        int status;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"not a database", [](const toptest::TopBbs& b) { b.dir.write("top.db", std::string(4096, 'x')); },
         {"--record"}, 74, "not an SQLite database"},
        {"not a database, read", [](const toptest::TopBbs& b) { b.dir.write("top.db", "hello\n"); }, {}, 74,
         "not an SQLite database"},
        {"another program's database",
         [](const toptest::TopBbs& b) { runSql(b.history(), "CREATE TABLE mail(id INTEGER)"); }, {"--record"}, 74,
         "not a Tallyrow history"},
        {"a history with a trigger added",
         [](const toptest::TopBbs& b) {
             recordedHistory(b);
             runSql(b.history(), "CREATE TRIGGER t AFTER INSERT ON counters BEGIN DELETE FROM snapshot; END");
         },
         {"--record"}, 74, "not a Tallyrow history"},
        {"newer schema",
         [](const toptest::TopBbs& b) {
             recordedHistory(b);
             runSql(b.history(), "PRAGMA user_version = 4");
         },
         {"--record"}, 74, "made by a newer tallyrow-top (schema 4, this one knows 3)"},
        {"newer schema, read",
         [](const toptest::TopBbs& b) {
             recordedHistory(b);
             runSql(b.history(), "PRAGMA user_version = 4");
         },
         {}, 74, "newer"},
        {"damaged",
         [](const toptest::TopBbs& b) {
             std::string bytes = recordedHistory(b);
             for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
             b.dir.write("top.db", bytes);
         },
         {"--period", "1d"}, 74, "top.db"},
        {"cut short",
         [](const toptest::TopBbs& b) {
             const std::string bytes = recordedHistory(b);
             b.dir.write("top.db", bytes.substr(0, bytes.size() / 2 + 100));
         },
         {"--record"}, 74, "top.db"},
        {"a schema text with a line end and an escape",
         [](const toptest::TopBbs& b) {
             recordedHistory(b);
             runSql(b.history(), "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE "
                                 "snapshot(' || char(10) || char(27) || '[2J' WHERE name = 'snapshot'");
         },
         {"--record"}, 74, "malformed"},
        {"read-only",
         [](const toptest::TopBbs& b) {
             recordedHistory(b);
             fs::permissions(b.history(), fs::perms::owner_read | fs::perms::group_read);
         },
         {"--record"}, 74, "read-only"},
        {"a directory", [](const toptest::TopBbs& b) { fs::create_directory(b.history()); }, {"--record"}, 74,
         "not a regular file"},
        {"missing, read", [](const toptest::TopBbs&) {}, {"--period", "week"}, 74, "not there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toptest::TopBbs bbs;
        bbs.setUsers(manyUsers(30));
        bbs.dir.write("out.pcb", "OLD");
        row.prepare(bbs);
        const bool existed = fs::exists(bbs.history());
        const std::string before = existed && fs::is_regular_file(bbs.history()) ? testkit::readFile(bbs.history()) : "";
        std::vector<std::string> args = {"--history", bbs.history()};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        args.insert(args.end(), {"1", "out.pcb"});
        const auto result = bbs.top(args, {{"TALLYROW_TOP_TIME", "1900000000"}});
        EXPECT_EQ(result.exitCode, row.status) << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << result.err;
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
        EXPECT_EQ(fs::exists(bbs.history()), existed);
        if (existed && fs::is_regular_file(bbs.history())) {
            EXPECT_TRUE(testkit::readFile(bbs.history()) == before);
        }
        EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
    }
}

// A history in a directory that takes no new file (SQLite's journal has
// nowhere to go) is refused when recording, with nothing written; reading it
// still works. Checked as a user the permission bits bind.
TEST(TopHistorySafety, AHistoryWhoseDirectoryTakesNoJournal) {
    toptest::TopBbs bbs;
    bbs.setUsers(manyUsers(20));
    fs::create_directory(bbs.dir.path() / "locked");
    const std::string history = (bbs.dir.path() / "locked" / "top.db").string();
    ASSERT_EQ(bbs.top({"--history", history, "--record", "1", "-"}).exitCode, 0);
    bbs.dir.write("out.pcb", "OLD");
    const std::string before = testkit::readFile(history);
    // The tree is the unprivileged user's, the folder it may not write to;
    // the program runs as that user from a copy it may reach.
    testkit::handOverTree(bbs.dir.path());
    fs::permissions(bbs.dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = bbs.dir.str();
    options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
    options.unprivileged = true;
    const auto refused = testkit::run(TALLYROW_TOP_BINARY, {"--history", history, "--record", "1", "out.pcb"}, options);
    EXPECT_EQ(refused.exitCode, 74) << refused.err;
    EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
    EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    const auto read = testkit::run(TALLYROW_TOP_BINARY, {"--history", history, "1", "out.pcb"}, options);
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(testkit::readFile(history), before);
}

// A connection of the test holds the database; the program waits, then
// stops with the busy status.
TEST(TopHistorySafety, ALockedDatabaseIsWaitedForThenRefused) {
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "recording" : "reading");
        toptest::TopBbs bbs;
        bbs.setUsers(manyUsers(10));
        recordedHistory(bbs);
        bbs.dir.write("out.pcb", "OLD");
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(bbs.history().c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::vector<std::string> args = {"--history", bbs.history()};
        if (record) args.push_back("--record");
        args.insert(args.end(), {"1", "out.pcb"});
        const auto began = std::chrono::steady_clock::now();
        const auto result = bbs.top(args, {{"TALLYROW_HISTORY_WAIT", "300"}});
        const auto waited = std::chrono::steady_clock::now() - began;
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        EXPECT_EQ(result.exitCode, 75) << result.err;
        EXPECT_NE(result.err.find("another run holds the history"), std::string::npos) << result.err;
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
        EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 1);
    }
}

testkit::RunResult shell(const toptest::TopBbs& bbs, const std::string& script) {
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = bbs.dir.str();
    options.env["TALLYROW_DRIVE_C"] = bbs.dir.str();
    options.env["TOLVEN"] = "C:\\TOLVEN";
    options.env["TOP"] = TALLYROW_TOP_BINARY;
    options.env["HISTORY"] = bbs.history();
    options.timeoutSeconds = 120;
    return testkit::run("/bin/sh", {"-c", script}, options);
}

TEST(TopHistorySafety, ConcurrentRecordingRunsTakeTurns) {
    toptest::TopBbs bbs;
    bbs.setUsers(manyUsers(20000));
    const auto result = shell(bbs,
                              "for i in 1 2 3 4 5; do \"$TOP\" --history \"$HISTORY\" --record --period 1d 1 out$i.pcb "
                              "2>err$i & done 2>/dev/null; "
                              "for i in 1 2 3 4 5; do wait %$i; echo \"status $?\"; done");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Each run in turn finds no snapshot a day old, records and writes the
    // list of a history that starts now.
    EXPECT_EQ(result.out, "status 0\nstatus 0\nstatus 0\nstatus 0\nstatus 0\n");
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 5);
    const auto again = shell(bbs,
                             "for i in 1 2 3 4 5; do \"$TOP\" --history \"$HISTORY\" --record 1 out$i.pcb & done; "
                             "for i in 1 2 3 4 5; do wait %$i; echo \"status $?\"; done");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "status 0\nstatus 0\nstatus 0\nstatus 0\nstatus 0\n") << again.err;
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 10);
    EXPECT_EQ(toptest::historyQuery(bbs.history(), wholeSnapshots), 0);
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT sum(users) FROM counters"), 10 * 20000);
}

// With standard input, output and error closed at start, neither the
// history nor OUT takes their descriptors.
TEST(TopHistorySafety, ClosedStandardDescriptorsAreNotTheHistory) {
    toptest::TopBbs bbs;
    bbs.setUsers(manyUsers(50));
    const auto result = shell(bbs, "\"$TOP\" --history \"$HISTORY\" --record 1 out.pcb <&- >&- 2>&-; echo $?; "
                                   "\"$TOP\" --history \"$HISTORY\" --record --json 1 - <&- >&- 2>&-; echo $?");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\n0\n");
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 2);
    EXPECT_EQ(toptest::historyQuery(bbs.history(), damage), 0);
    EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb").rfind("@CLS@\r\n", 0), 0u);
}

// What a killed or failed run may leave: the history with or without the
// new snapshot, whole either way; OUT as it was or the complete new list.
// After SIGKILL a hidden temporary file of OUT may stay where the file
// system has no unnamed ones (it never stands in a later run's way).
void expectWhole(const toptest::TopBbs& bbs, std::int64_t snapshotsBefore, const std::string& previousOut,
                 const std::string& completeOut, bool killed = false) {
    const std::int64_t snapshots = toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot");
    EXPECT_TRUE(snapshots == snapshotsBefore || snapshots == snapshotsBefore + 1) << snapshots;
    EXPECT_EQ(toptest::historyQuery(bbs.history(), wholeSnapshots), 0);
    EXPECT_EQ(toptest::historyQuery(bbs.history(), damage), 0);
    const std::string out = testkit::readFile(bbs.dir.path() / "out.pcb");
    EXPECT_TRUE(out == previousOut || out == completeOut) << out.size();
    // OUT new only with the snapshot committed.
    if (out != previousOut) {
        EXPECT_EQ(snapshots, snapshotsBefore + 1);
    }
    if (killed) return;
    for (const auto& entry : fs::directory_iterator(bbs.dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(TopHistorySafety, KilledOrSignalledAtRandomMomentsLeavesItWhole) {
    toptest::TopBbs bbs;
    bbs.setUsers(manyUsers(40000));
    recordedHistory(bbs);
    bbs.dir.write("out.pcb", "OLD");
    // The complete list, from a run that is not killed.
    const std::string pristine = testkit::readFile(bbs.history());
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "out.pcb"}).exitCode, 0);
    const std::string complete = testkit::readFile(bbs.dir.path() / "out.pcb");
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "timed.pcb"}).exitCode, 0);
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // SIGKILL, and ending signals the program handles (its handler leaves
    // SQLite's journal to the next opener). Not INT: a background job of
    // sh starts with it ignored.
    const char* signals[] = {"KILL", "TERM", "HUP", "USR1"};
    for (int k = 0; k <= 15; ++k) {
        const double delay = runSeconds * k / 12.0;
        const std::string signal = signals[k % 4];
        SCOPED_TRACE("SIG" + signal + " after " + std::to_string(delay) + " s");
        bbs.dir.write("top.db", pristine);
        fs::remove(bbs.history() + "-journal");
        bbs.dir.write("out.pcb", "OLD");
        const auto result = shell(bbs, "\"$TOP\" --history \"$HISTORY\" --record 1 out.pcb & sleep " +
                                           std::to_string(delay) + "; kill -" + signal + " $! 2>/dev/null; wait $!; echo $?");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        expectWhole(bbs, 1, "OLD", complete, signal == "KILL");
    }
}

// Fixed moments: the run held at each of its host file calls in turn (the
// user base read inside the open transaction, OUT's writes before the
// commit, its rename after it), then ended by a signal.
TEST(TopHistorySafety, SignalledAtEveryHostFileCallLeavesItWhole) {
    toptest::TopBbs bbs;
    bbs.setUsers(manyUsers(300));
    testkit::NodeStatsBuilder().weekUpBytes(5).writeTo(bbs.data() / "bbs1.dat");
    recordedHistory(bbs);
    const std::string pristine = testkit::readFile(bbs.history());
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "out.pcb"}).exitCode, 0);
    const std::string complete = testkit::readFile(bbs.dir.path() / "out.pcb");
    int held = 0;
    for (unsigned n = 1; n <= 40; ++n) {
        const std::string signal = n % 2 == 0 ? "KILL" : "TERM";
        SCOPED_TRACE("SIG" + signal + " at call " + std::to_string(n));
        // The shell waits as long as the run lives without holding (on a
        // loaded machine it may take long to get there): a cap would leave
        // it waiting on a held run that nobody signals. The last run's line
        // goes first, so that it is never taken for this one's.
        bbs.dir.write("top.db", pristine);
        fs::remove(bbs.history() + "-journal");
        fs::remove(bbs.dir.path() / "held.txt");
        bbs.dir.write("out.pcb", "OLD");
        const auto result = shell(
            bbs, "TALLYROW_FAIL_CALL=" + std::to_string(n) +
                     ":hold \"$TOP\" --history \"$HISTORY\" --record 1 out.pcb 2>held.txt & "
                     "while ! grep -q held held.txt 2>/dev/null && kill -0 $! 2>/dev/null; do sleep 0.01; done; "
                     "if grep -q held held.txt; then echo held; kill -" + signal + " $!; fi; wait $!; echo $?");
        ASSERT_EQ(result.exitCode, 0) << result.err << "\nshell's output: " << result.out
                                      << "\nthe run's standard error: " << testkit::readFile(bbs.dir.path() / "held.txt");
        if (result.out.rfind("held\n", 0) != 0) break;  // past the run's last call
        ++held;
        EXPECT_NE(result.out, "held\n0\n");
        expectWhole(bbs, 1, "OLD", complete, signal == "KILL");
    }
    EXPECT_GT(held, 10);
}

TEST(TopHistorySafety, EveryHostFileCallFailingLeavesItWhole) {
    toptest::TopBbs bbs;
    bbs.setUsers(manyUsers(300));
    testkit::NodeStatsBuilder().weekUpBytes(5).writeTo(bbs.data() / "bbs1.dat");
    bbs.dir.write("exclude.txt", "USER 1\n");
    recordedHistory(bbs);
    const std::string pristine = testkit::readFile(bbs.history());
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "--exclude", "exclude.txt", "1", "out.pcb"}).exitCode, 0);
    const std::string complete = testkit::readFile(bbs.dir.path() / "out.pcb");
    // A failing probe of an optional file reads as "not there" and the run
    // goes on; every other failure stops it.
    int failures = 0;
    for (unsigned n = 1; n <= 60; ++n) {
        for (const char* error : {"5", "101"}) {
            SCOPED_TRACE("call " + std::to_string(n) + " fails with " + error);
            bbs.dir.write("top.db", pristine);
            bbs.dir.write("out.pcb", "OLD");
            const auto result = bbs.top({"--history", bbs.history(), "--record", "--exclude", "exclude.txt", "1", "out.pcb"},
                                        {{"TALLYROW_FAIL_CALL", std::to_string(n) + ":" + error}});
            EXPECT_EQ(toptest::historyQuery(bbs.history(), wholeSnapshots), 0);
            EXPECT_EQ(toptest::historyQuery(bbs.history(), damage), 0);
            if (result.exitCode == 0) {
                EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 2);
                EXPECT_NE(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
                continue;
            }
            ++failures;
            EXPECT_EQ(result.exitCode, std::stoi(error)) << result.err;
            EXPECT_NE(result.err.find("Runtime error " + std::string(error)), std::string::npos) << result.err;
            expectWhole(bbs, 1, "OLD", complete);
            EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
        }
    }
    EXPECT_GT(failures, 10);
}

}  // namespace
