// What tallyrow-top says when it stops: one failure line like the chart
// run's ("tallyrow-top: node N: <what> (exit N)"), the real cause of a
// history it cannot use, its settings checked, and every name from outside
// quoted so nothing in it reaches the terminal.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/launcher.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

using toptest::User;

std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The last line of standard error, without its line end.
std::string lastLine(const std::string& text) {
    if (text.empty()) return {};
    const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// No byte a terminal acts on: no C0 control but the line end, no DEL, and
// UTF-8 without the C1 controls.
bool terminalSafe(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
        if (b < 0x80) continue;
        const std::size_t n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
        i += n - 1;
    }
    return true;
}

std::string accountOf(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// Every failure ends with one failure line naming the node (once known),
// the cause with its host side, and the status; a run-time error keeps its
// "Runtime error N at" line above it, as the chart run does.
TEST(TopMessages, EveryFailureEndsWithOneFailureLine) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 5}});
    bbs.dir.write("out.pcb", "OLD");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        std::string line;  // a regular expression for the failure line
        bool runtimeLine;
    };
    const std::string dir = bbs.dir.str();
    const std::vector<Row> rows = {
        {"no TOLVEN", {"1", "out.pcb"}, {{"TOLVEN", ""}}, 1, "tallyrow-top: TOLVEN is not set .* \\(exit 1\\)", false},
        {"node text", {"one", "out.pcb"}, {}, 1, "tallyrow-top: NODE is a number from 1 to 225, not 'one' \\(exit 1\\)",
         false},
        {"no CONFIG, with the drive",
         {"2", "out.pcb"},
         {},
         1,
         "tallyrow-top: node 2: C:\\\\TOLVEN\\\\CONFIG\\.2 does not exist: .*/TOLVEN/CONFIG\\.2 \\(drive C: is "
         "TALLYROW_DRIVE_C=.*\\): No such file or directory \\(exit 1\\)",
         false},
        {"home on an unmapped drive",
         {"1", "out.pcb"},
         {{"TOLVEN", "D:\\TOLVEN"}},
         1,
         "tallyrow-top: node 1: D:\\\\TOLVEN\\\\CONFIG\\.1 does not exist: drive D: is not mapped, TALLYROW_DRIVE_D "
         "is not set \\(exit 1\\)",
         false},
        {"exclusion file missing",
         {"--exclude", "none.txt", "1", "out.pcb"},
         {},
         2,
         "tallyrow-top: node 1: run-time error 2 \\(file not found\\) at open none\\.txt: .*/none\\.txt: No such file or "
         "directory \\(exit 2\\)",
         true},
        {"OUT in a missing folder",
         {"1", "nowhere/out.pcb"},
         {},
         3,
         "tallyrow-top: node 1: run-time error 3 \\(path not found\\) at create nowhere/out\\.pcb: .*/out\\.pcb: no "
         "folder .*/nowhere \\(exit 3\\)",
         true},
        {"OUT on an unmapped drive",
         {"1", "E:\\OUT.PCB"},
         {},
         3,
         "tallyrow-top: node 1: run-time error 3 \\(path not found\\) at create E:\\\\OUT\\.PCB: .*drive E: is not "
         "mapped, TALLYROW_DRIVE_E is not set \\(exit 3\\)",
         true},
        {"a history that is not there",
         {"--history", "missing.db", "--period", "week", "1", "out.pcb"},
         {},
         74,
         "tallyrow-top: node 1: missing\\.db: .*nothing written \\(exit 74\\)",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = bbs.top(row.args, row.env);
        EXPECT_EQ(result.exitCode, row.status) << result.err;
        EXPECT_EQ(lineCount(result.err), row.runtimeLine ? 2u : 1u) << result.err;
        EXPECT_TRUE(std::regex_match(lastLine(result.err), std::regex(row.line))) << result.err;
        if (row.runtimeLine) {
            EXPECT_EQ(result.err.rfind("Runtime error ", 0), 0u) << result.err;
        }
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    }
}

// A malformed setting is a wrong command line, named, before anything is
// read or written; a good one is taken.
TEST(TopMessages, MalformedSettingsAreRefused) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 5}});
    bbs.dir.write("out.pcb", "OLD");
    struct Row {
        const char* variable;
        const char* value;
        bool accepted;
    };
    for (const Row& row : std::vector<Row>{
             {"TALLYROW_TOP_TIME", "12x", false},
             {"TALLYROW_TOP_TIME", "-5", false},
             {"TALLYROW_TOP_TIME", " 1900000000", false},
             {"TALLYROW_TOP_TIME", "1.5", false},
             {"TALLYROW_TOP_TIME", "253402300800", false},
             {"TALLYROW_TOP_TIME", "99999999999999999999", false},
             {"TALLYROW_TOP_TIME", "\x1B[2J", false},
             {"TALLYROW_TOP_TIME", "1900000000", true},
             {"TALLYROW_TOP_TIME", "0", true},
             {"TALLYROW_HISTORY_WAIT", "ten", false},
             {"TALLYROW_HISTORY_WAIT", "2147483648", false},
             {"TALLYROW_HISTORY_WAIT", "1e3", false},
             {"TALLYROW_HISTORY_WAIT", "0", true},
             {"TALLYROW_HISTORY_WAIT", "2147483647", true},
         }) {
        SCOPED_TRACE(std::string(row.variable) + "=" + row.value);
        bbs.dir.write("out.pcb", "OLD");
        const auto result = bbs.top({"--history", bbs.history(), "--record", "1", "out.pcb"},
                                    {{row.variable, row.value}});
        if (row.accepted) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.exitCode, 64) << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        EXPECT_EQ(result.err.rfind(std::string("tallyrow-top: ") + row.variable + " is a number", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("(exit 64)"), std::string::npos) << result.err;
        EXPECT_TRUE(terminalSafe(result.err)) << result.err;
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    }
    // Nothing of the refused runs reached the history.
    EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 4);
}

// Names from the command line and the environment reach standard error
// quoted, with every byte a terminal acts on as \xHH.
TEST(TopMessages, NamesInMessagesAreQuoted) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 5}});
    const std::string hostile = "\x1B]0;owned\x07\x9B" "2J\nX";
    bbs.dir.write(hostile + ".top", "");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        bool quoted;
    };
    for (const Row& row : std::vector<Row>{
             {"unknown option", {"--" + hostile, "1", "out.pcb"}, {}, 64, true},
             {"option with a value", {"--json=" + hostile, "1", "out.pcb"}, {}, 64, false},
             {"--by", {"--by", hostile, "1", "out.pcb"}, {}, 64, true},
             {"--period", {"--history", "h.db", "--period", hostile, "1", "out.pcb"}, {}, 64, true},
             {"--top", {"--top", hostile, "1", "out.pcb"}, {}, 64, true},
             {"NODE", {hostile, "out.pcb"}, {}, 1, true},
             {"TOLVEN", {"1", "out.pcb"}, {{"TOLVEN", "C:\\" + hostile}}, 1, true},
             {"the history", {"--history", hostile + ".db", "--period", "week", "1", "out.pcb"}, {}, 74, true},
             {"OUT", {"1", hostile + "/out.pcb"}, {}, 3, true},
             {"the exclusion file", {"--exclude", hostile, "1", "out.pcb"}, {}, 2, true},
             {"--keep-weeks", {"--history", "h.db", "--record", "--keep-weeks", hostile, "1", "out.pcb"}, {}, 64, true},
             {"OUT that is the history", {"--history", hostile + ".top", "1", hostile + ".top"}, {}, 64, true},
         }) {
        SCOPED_TRACE(row.name);
        const auto result = bbs.top(row.args, row.env);
        EXPECT_EQ(result.exitCode, row.status) << result.err;
        EXPECT_TRUE(terminalSafe(result.err)) << result.err;
        // Host paths and words in quotes with \xHH; DOS names in a
        // run-time error's place as the screen shows them.
        if (row.quoted) {
            EXPECT_NE(result.err.find("\\x1B"), std::string::npos) << result.err;
        }
    }
}

// The history's refusals name the real cause: another run holding it, a
// file the run may not open (with its owner), a folder that takes no
// journal.
TEST(TopMessages, HistoryRefusalsSayTheCause) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 5}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}).exitCode, 0);
    {
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(bbs.history().c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const bool record : {true, false}) {
            std::vector<std::string> args = {"--history", bbs.history(), "1", "-"};
            if (record) args.insert(args.begin(), "--record");
            const auto result = bbs.top(args, {{"TALLYROW_HISTORY_WAIT", "50"}});
            EXPECT_EQ(result.exitCode, 75) << result.err;
            EXPECT_NE(result.err.find(": another run holds the history; nothing written (exit 75)"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        }
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    }

    // A history the run may not read, and a folder it may not add the
    // journal to, as a user the permission bits bind.
    fs::create_directory(bbs.dir.path() / "shut");
    const std::string shut = (bbs.dir.path() / "shut" / "top.db").string();
    ASSERT_EQ(bbs.top({"--history", shut, "--record", "1", "-"}).exitCode, 0);
    testkit::handOverTree(bbs.dir.path());
    fs::permissions(bbs.history(), fs::perms::owner_write);
    fs::permissions(bbs.dir.path() / "shut", fs::perms::owner_read | fs::perms::owner_exec);
    struct stat info {};
    ASSERT_EQ(::stat(bbs.history().c_str(), &info), 0);
    const std::string owner = accountOf(info.st_uid);
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = bbs.dir.str();
    options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
    options.unprivileged = true;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string cause;
    };
    for (const Row& row : std::vector<Row>{
             {"unreadable, read", {"--history", bbs.history(), "1", "-"},
              "Permission denied (the file is " + owner + "'s, mode 0200"},
             {"unreadable, recording", {"--history", bbs.history(), "--record", "1", "-"},
              "Permission denied (the file is " + owner + "'s, mode 0200"},
             {"no journal", {"--history", shut, "--record", "1", "-"},
              "the folder " + (bbs.dir.path() / "shut").string() + " takes no new file for the journal"},
         }) {
        SCOPED_TRACE(row.name);
        const auto result = testkit::run(TALLYROW_TOP_BINARY, row.args, options);
        EXPECT_EQ(result.exitCode, 74) << result.err;
        EXPECT_NE(result.err.find(row.cause), std::string::npos) << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    }
    fs::permissions(bbs.history(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(bbs.dir.path() / "shut", fs::perms::owner_all);
}

// "1 day", never "1 days".
TEST(TopMessages, OneDayIsOneDay) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 5}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, {{"TALLYROW_TOP_TIME", "1900000000"}}).exitCode,
              0);
    const auto result =
        bbs.top({"--history", bbs.history(), "--period", "1d", "1", "-"}, {{"TALLYROW_TOP_TIME", "1900000100"}});
    EXPECT_EQ(result.exitCode, 65) << result.err;
    EXPECT_NE(result.err.find("no snapshot 1 day old yet"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("1 days"), std::string::npos) << result.err;
    const auto week =
        bbs.top({"--history", bbs.history(), "--period", "week", "1", "-"}, {{"TALLYROW_TOP_TIME", "1900000100"}});
    EXPECT_NE(week.err.find("no snapshot a week old yet"), std::string::npos) << week.err;
}

// A signal that ends the run says so on standard error; the history and OUT
// stay as they were.
TEST(TopMessages, ASignalEndingTheRunSaysSo) {
    toptest::TopBbs bbs;
    std::vector<User> users;
    for (int i = 0; i < 50; ++i) users.push_back({"USER " + std::to_string(i), i});
    bbs.setUsers(users);
    bbs.dir.write("out.pcb", "OLD");
    // The run holds at a host file call of the recording until a signal
    // ends it.
    testkit::Launch launch;
    launch.program = TALLYROW_TOP_BINARY;
    launch.args = {"--history", bbs.history(), "--record", "1", "out.pcb"};
    launch.workingDirectory = bbs.dir.str();
    launch.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_FAIL_CALL", "8:hold"}};
    testkit::Running run(launch);
    ASSERT_TRUE(run.waitUntilHeld());
    run.send(SIGTERM);
    const testkit::Outcome result = run.finish();
    EXPECT_EQ(result.signal, SIGTERM) << testkit::describe(result);
    EXPECT_TRUE(std::regex_search(result.err, std::regex("tallyrow-top: node 1: ended by signal TERM \\(exit 143\\)\n$")))
        << result.err;
    EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
}

}  // namespace
