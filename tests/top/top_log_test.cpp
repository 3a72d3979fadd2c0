// tallyrow-top in the sysop's log: with TALLYROW_LOG=summary a run ends with
// one dated line in the prefix every program of the log uses, the list
// written (rows, bytes, the snapshot) or the failure; without it the lines
// are the program's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/node_stats_builder.h"
#include "top/top_bbs.h"

namespace {

namespace fs = std::filesystem;

const std::string date = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}";

std::string quoted(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

TEST(TopLog, SummaryLineSaysWhatWasWritten) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ANNA", 500, 5, 9, 1, 20.0}, {"BERT", 300, 3, 4, 0, 0.0}});
    const std::map<std::string, std::string> summary = {{"TALLYROW_LOG", "summary"}};
    const std::string data = fs::weakly_canonical(bbs.data()).string();
    const std::string noFooter = ", no footer: no C:\\\\TOLVEN\\\\DATA\\\\bbs1\\.dat";
    struct Row {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> args;
        std::string line;  // after "<date> tallyrow-top: node 1: "
    } rows[] = {
        {"a list without bbs1.dat, no history", [] {}, {"1", "top.pcb"},
         "list top\\.pcb \\(" + quoted(fs::weakly_canonical(bbs.dir.path()).string()) + "/top\\.pcb\\) written, 2 rows, [0-9]+ bytes" + noFooter +
             ", no snapshot recorded"},
        {"with the footer, recording", [&] { testkit::NodeStatsBuilder().weekCalls(3).writeTo(bbs.data() / "bbs1.dat"); },
         {"--history", bbs.history(), "--record", "1", "C:\\TOLVEN\\DATA\\week.pcb"},
         "list C:\\\\TOLVEN\\\\DATA\\\\week\\.pcb \\(" + quoted(data) + "/week\\.pcb\\) written, 2 rows, [0-9]+ bytes, "
                                                                       "snapshot recorded"},
        {"JSON on standard output has no footer to miss", [&] { fs::remove(bbs.data() / "bbs1.dat"); },
         {"--json", "--top", "1", "1", "-"}, "list written to standard output, 1 row, [0-9]+ bytes, no snapshot recorded"},
        {"a user base without a user: its note in the same form, above the summary",
         [&] { bbs.dir.write("TOLVEN/DATA/USERS.DAT", ""); }, {"--json", "--history", bbs.history(), "--record", "1", "-"},
         "C:\\\\TOLVEN\\\\DATA\\\\USERS\\.DAT holds no user: no snapshot recorded\n" + date +
             " tallyrow-top: node 1: list written to standard output, 0 rows, [0-9]+ bytes, no snapshot recorded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        const testkit::RunResult r = bbs.top(row.args, summary);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(date + " tallyrow-top: node 1: " + row.line + "\n")))
            << r.err << "\n" << row.line;
    }
    // The bytes are the list's.
    const testkit::RunResult r = bbs.top({"1", "top.pcb"}, summary);
    EXPECT_NE(r.err.find(", " + std::to_string(fs::file_size(bbs.dir.path() / "top.pcb")) + " bytes"),
              std::string::npos)
        << r.err;
    // Without the summary nothing is said of a run that worked.
    EXPECT_EQ(bbs.top({"1", "top.pcb"}).err, "");
}

TEST(TopLog, FailuresEndWithTheDatedFailureLine) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ANNA", 500, 5, 9, 1, 20.0}});
    const std::map<std::string, std::string> summary = {{"TALLYROW_LOG", "summary"}};
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string summaryLine;  // the whole of standard error with the summary
        std::string plainLine;    // without it: the same failure line, undated
    } rows[] = {
        {"a history that is not there", {"--history", bbs.history(), "--period", "week", "1", "w.pcb"}, 74,
         date + " tallyrow-top: node 1: .*/top\\.db: not there; nothing written \\(exit 74\\)\n",
         "tallyrow-top: node 1: .*/top\\.db: not there; nothing written \\(exit 74\\)\n"},
        {"a run-time error", {"--exclude", "missing.txt", "1", "w.pcb"}, 2,
         "Runtime error 2 at open missing\\.txt\n" + date +
             " tallyrow-top: node 1: run-time error 2 \\(file not found\\) at open missing\\.txt.*\\(exit 2\\)\n",
         "Runtime error 2 at open missing\\.txt\n"
         "tallyrow-top: node 1: run-time error 2 \\(file not found\\) at open missing\\.txt.*\\(exit 2\\)\n"},
        {"before the node is known", {"300", "w.pcb"}, 1,
         date + " tallyrow-top: NODE is a number from 1 to 225, not '300' \\(exit 1\\)\n",
         "tallyrow-top: NODE is a number from 1 to 225, not '300' \\(exit 1\\)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::RunResult r = bbs.top(row.args, summary);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(row.summaryLine))) << r.err;
        r = bbs.top(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(row.plainLine))) << r.err;
        EXPECT_FALSE(fs::exists(bbs.dir.path() / "w.pcb"));
    }
}

// A configuration that is there but refused stops the run at its open, and
// the failure line keeps the host file and the reason the open met, as
// every other run-time error's does.
TEST(TopLog, ARefusedConfigurationKeepsTheHostsReason) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ANNA", 500, 5, 9, 1, 20.0}});
    const fs::path config = bbs.home() / "CONFIG.1";
    fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const testkit::RunResult r = bbs.top({"1", "w.pcb"});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    const std::string place = "open C:\\\\TOLVEN\\\\CONFIG\\.1";
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Runtime error 5 at " + place + "\n"))) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("tallyrow-top: node 1: run-time error 5 \\(access denied\\) at " + place + ": " +
                          quoted(fs::weakly_canonical(config).string()) +
                          ": read-only \\(no write permission bit\\) \\(exit 5\\)\n")))
        << r.err;
    EXPECT_FALSE(fs::exists(bbs.dir.path() / "w.pcb"));
}

// A cron line with a mistyped option still ends the log's week with its
// dated line; at a terminal the mistake is told with the hint to --help.
TEST(TopLog, AWrongCommandLineEndsWithTheDatedFailureLine) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ANNA", 500, 5, 9, 1, 20.0}});
    const struct {
        std::vector<std::string> args;
        std::string what;
    } rows[] = {
        {{"--histroy", "top.db", "1", "w.pcb"}, "unknown option '--histroy'"},
        {{"1", "w.pcb", "extra"}, "too many operands"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testkit::RunResult r = bbs.top(row.args, {{"TALLYROW_LOG", "summary"}});
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_TRUE(std::regex_match(r.err, std::regex(date + " tallyrow-top: " + quoted(row.what) + " \\(exit 64\\)\n")))
            << r.err;
        r = bbs.top(row.args);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_EQ(r.err, "tallyrow-top: " + row.what + "\nTry 'tallyrow-top --help' for more information.\n");
        EXPECT_FALSE(fs::exists(bbs.dir.path() / "w.pcb"));
    }
}

}  // namespace
