// tallyrow-inspect --check ends with the run's outcome whatever HOME is, notes
// the default colours of a run started away from TALROW.INI, tells a record
// file nobody may read from a read-only one, and with --top ARGS predicts
// tallyrow-top ARGS: each prediction is checked against the real run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

struct Bbs {
    testkit::TempDir dir;
    Bbs() {
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").use25Lines(1).writeTo(dir.path() / "TOLVEN" /
                                                                                         "CONFIG.1");
        dir.write("TOLVEN/DATA/USERS.DAT",
                  testkit::usersFile({testkit::UserRecordBuilder().name("ANNA").upBytes(500),
                                      testkit::UserRecordBuilder().name("BERT").upBytes(300)}));
        testkit::NodeStatsBuilder().weekCalls(3).writeTo(dir.path() / "TOLVEN/DATA/bbs1.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
    }
    testkit::RunOptions options(const std::string& cwd = {}) const {
        testkit::RunOptions o;
        o.clearEnvironment = true;
        o.workingDirectory = cwd.empty() ? dir.str() : cwd;
        o.env = {{"TALLYROW_DRIVE_C", dir.str()}, {"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_TOP_TIME", "1800000000"}};
        return o;
    }
    testkit::RunResult check(const std::vector<std::string>& args, const std::string& cwd = {}) const {
        std::vector<std::string> all = {"--check"};
        all.insert(all.end(), args.begin(), args.end());
        return testkit::run(TALLYROW_INSPECT_BINARY, all, options(cwd));
    }
};

std::string lastLine(const std::string& out) {
    const std::size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
    const std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(CheckEnding, AHomeThatIsNotThereEndsWithTheRunsExit) {
    Bbs bbs;
    for (const char* home : {"C:\\TOLVN", "D:\\TOLVEN", "/no/such/TOLVEN"}) {
        SCOPED_TRACE(home);
        const testkit::RunResult r = bbs.check({home, "1"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lastLine(r.out), std::string("run: exit 1, ") + home + "\\CONFIG.1 does not exist!") << r.out;
        EXPECT_EQ(r.out.rfind(std::string(home) + ": not there\n", 0), 0u) << r.out;
        // The run says the same.
        testkit::RunOptions o = bbs.options();
        o.env["TOLVEN"] = home;
        EXPECT_EQ(testkit::run(testkit::tallyrowBinary(), {"1"}, o).exitCode, 1);
    }
}

TEST(CheckEnding, DefaultColoursAndUnreadableRecordsAreNamed) {
    Bbs bbs;
    // Started elsewhere (a cron line without its cd): the default colours.
    testkit::TempDir elsewhere;
    testkit::RunResult r = bbs.check({"C:\\TOLVEN", "1"}, elsewhere.str());
    EXPECT_NE(r.out.find("default colours: no TALROW.INI in " + fs::canonical(elsewhere.path()).string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(lastLine(r.out).rfind("run: exit 0, ", 0), 0u) << r.out;
    r = bbs.check({"C:\\TOLVEN", "1"});
    EXPECT_EQ(r.out.find("default colours"), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out;

    struct Row {
        mode_t mode;
        const char* said;
    } rows[] = {{0000, "USERS.DAT: not readable (no read or write permission bit)"},
                {0444, "USERS.DAT: read-only; the run opens record files for reading and writing"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.said);
        ::chmod((bbs.dir.path() / "TOLVEN/DATA/USERS.DAT").c_str(), row.mode);
        r = bbs.check({"C:\\TOLVEN", "1"});
        EXPECT_NE(r.out.find(row.said), std::string::npos) << r.out;
        EXPECT_EQ(lastLine(r.out), "run: exit 5, Runtime error 5 at open C:\\TOLVEN\\DATA\\USERS.DAT") << r.out;
    }
}

// A history at `file` with one snapshot taken at `when`, recorded by the real program.
void recordAt(const Bbs& bbs, const fs::path& file, long when) {
    testkit::RunOptions o = bbs.options();
    o.env["TALLYROW_TOP_TIME"] = std::to_string(when);
    const testkit::RunResult r =
        testkit::run(TALLYROW_TOP_FOR_INSPECT, {"--history", file.string(), "--record", "1", "/dev/null"}, o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

TEST(CheckEnding, TopPredictionsAreTheTopRunsOutcome) {
    constexpr long now = 1800000000, day = 86400;
    struct Row {
        const char* name;
        std::function<void(const Bbs&, const fs::path& history)> setUp;
        std::vector<std::string> args;  // "<history>" for the history's path
        int exitCode;
        const char* what;  // the start of the run line's text after "run: exit N, "
        bool unprivileged = false;
    } rows[] = {
        {"a lifetime list", [](const Bbs&, const fs::path&) {}, {"--top", "5", "1", "top.pcb"}, 0, "list "},
        {"the first snapshot", [](const Bbs&, const fs::path&) {}, {"--history", "<history>", "--record", "1", "w.pcb"},
         0, "list "},
        {"no history for --period", [](const Bbs&, const fs::path&) {},
         {"--history", "<history>", "--period", "week", "1", "w.pcb"}, 74, "tallyrow-top: "},
        {"a snapshot too young", [&](const Bbs& b, const fs::path& h) { recordAt(b, h, now - 3 * day); },
         {"--history", "<history>", "--period", "week", "1", "w.pcb"}, 65, "tallyrow-top: "},
        {"a snapshot too young, recording", [&](const Bbs& b, const fs::path& h) { recordAt(b, h, now - 3 * day); },
         {"--history", "<history>", "--record", "--period", "week", "1", "w.pcb"}, 0, "list "},
        {"a snapshot within the two hours' slack", [&](const Bbs& b, const fs::path& h) {
             recordAt(b, h, now - 7 * day + 90 * 60);
         },
         {"--history", "<history>", "--period", "week", "1", "w.pcb"}, 0, "list "},
        {"a snapshot old enough", [&](const Bbs& b, const fs::path& h) { recordAt(b, h, now - 7 * day + 600); },
         {"--history", "<history>", "--record", "--period", "week", "1", "w.pcb"}, 0, "list "},
        {"a read-only history for --record",
         [&](const Bbs& b, const fs::path& h) {
             recordAt(b, h, now - day);
             ::chmod(h.c_str(), 0444);
         },
         {"--history", "<history>", "--record", "1", "w.pcb"}, 74, "tallyrow-top: "},
        {"a history directory that takes no journal",
         [&](const Bbs& b, const fs::path& h) {
             recordAt(b, h, now - day);
             testkit::handOverTree(b.dir.path());
             ::chmod(h.parent_path().c_str(), 0555);
         },
         {"--history", "<history>", "--record", "1", "/dev/null"}, 74, "tallyrow-top: ", true},
        {"a history in a folder that is not there", [](const Bbs&, const fs::path&) {},
         {"--history", "gone/top.db", "--record", "1", "w.pcb"}, 74,
         "tallyrow-top: gone/top.db: its directory is not there; nothing written"},
        {"no exclusion file", [](const Bbs&, const fs::path&) {}, {"--exclude", "gone.txt", "1", "w.pcb"}, 2,
         "Runtime error 2 at open gone.txt"},
        {"no such node", [](const Bbs&, const fs::path&) {}, {"2", "w.pcb"}, 1, "tallyrow-top: "},
        {"a wrong command line", [](const Bbs&, const fs::path&) {}, {"--record", "1", "w.pcb"}, 64, "tallyrow-top: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bbs bbs;
        const fs::path history = bbs.dir.path() / "hist" / "top.db";
        fs::create_directories(history.parent_path());
        row.setUp(bbs, history);
        std::vector<std::string> args;
        for (const std::string& a : row.args) args.push_back(a == "<history>" ? history.string() : a);
        std::vector<std::string> checkArgs = {"--check", "C:\\TOLVEN", "--top"};
        checkArgs.insert(checkArgs.end(), args.begin(), args.end());
        testkit::RunOptions o = bbs.options();
        o.unprivileged = row.unprivileged;
        const std::string historyBefore = fs::exists(history) ? testkit::readFile(history) : "<none>";
        const testkit::RunResult predicted = testkit::run(TALLYROW_INSPECT_BINARY, checkArgs, o);
        // The check runs tallyrow-top's own code: the history is as it was,
        // no journal beside it.
        EXPECT_EQ(fs::exists(history) ? testkit::readFile(history) : "<none>", historyBefore);
        EXPECT_FALSE(fs::exists(history.string() + "-journal"));
        const std::string line = lastLine(predicted.out);
        EXPECT_EQ(line.rfind("run: exit " + std::to_string(row.exitCode) + ", " + row.what, 0), 0u) << predicted.out
                                                                                                     << predicted.err;
        EXPECT_EQ(predicted.exitCode, row.exitCode == 0 ? 0 : 1) << predicted.out;
        // Nothing written by the check.
        EXPECT_FALSE(fs::exists(bbs.dir.path() / "w.pcb"));
        const testkit::RunResult real = testkit::run(TALLYROW_TOP_FOR_INSPECT, args, o);
        EXPECT_EQ(real.exitCode, row.exitCode) << real.err;
        ::chmod(history.parent_path().c_str(), 0755);
    }
}

}  // namespace
