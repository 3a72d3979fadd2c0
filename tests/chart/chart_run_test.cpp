// Runs of the real program on a small BBS: the console, the chart and the
// files left behind, the run-time error stops, and every host file call
// failing in turn.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

// Drives the built program as a separate process, mostly against a small BBS laid out in a
// temporary directory, and judges it by exit code, output streams and the files on disk. The
// fixture writes the configuration and an empty data directory; a test then adds user and node
// files, calls run and compares. Since the BBS paths are in DOS form, the drive variable set in
// run has to point at that same temporary directory. Error stops are checked by a listing of the
// tree before and after. The command line test at the end does without the fixture.
const std::string previousChart = "PREVIOUS CHART\r\n";

// Keys are paths relative to root and the map is sorted, so two listings compare equal whatever
// order the directory was read in. Contents count, permissions and times don't.
std::map<std::string, std::string> listing(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        files[name] = entry.is_regular_file() ? testkit::readFile(entry.path()) : std::string("<dir>");
    }
    return files;
}

// A BBS under drive C: = the temporary directory: home C:\TOLVEN, data
// directory C:\TOLVEN\DATA; the run's working directory is the temporary
// directory itself.
class ChartRun : public ::testing::Test {
public:
    void SetUp() override {
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").use25Lines(1).writeTo(home() / "CONFIG.1");
        fs::create_directories(data());
    }

    fs::path home() const { return dir.path() / "TOLVEN"; }
    fs::path data() const { return home() / "DATA"; }
    fs::path chart() const { return data() / "talrow.pcb"; }

    void users(const std::vector<testkit::UserRecordBuilder>& records) {
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile(records));
    }
    void someUsers() {
        users({testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
               testkit::UserRecordBuilder().name("TOM").upBytes(100)});
    }
    void nodes(int count) {
        // Node n gets n weekly calls, so the footer's sum tells which files were read: 1 for the
        // first alone, 6 for the first three.
        for (int n = 1; n <= count; ++n)
            testkit::NodeStatsBuilder().weekCalls(n).writeTo(data() / ("bbs" + std::to_string(n) + ".dat"));
    }

    // unprivileged: the run goes as a user the permission bits bind (as root:
    // nobody, with the tree handed over), so access denied is met everywhere.
    testkit::RunResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                           bool unprivileged = false) {
        testkit::RunOptions options;
        if (unprivileged) {
            testkit::handOverTree(dir.path());
            options.unprivileged = true;
        }
        // Keeps drive and home variables of the host's own shell out of the run.
        options.clearEnvironment = true;
        options.workingDirectory = dir.str();
        // Assigned as a whole, so it must come before the loop that lets a caller's entries
        // override these two.
        options.env = {{"TALLYROW_DRIVE_C", dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
        for (const auto& [k, v] : env) options.env[k] = v;
        return testkit::run(testkit::tallyrowBinary(), args, options);
    }

    testkit::TempDir dir;
};

// The console after the banner: what follows its "Tallyrow v1.0 By" line.
std::string afterBanner(const std::string& out) {
    std::size_t at = out.find("Tallyrow v1.0 By ");
    if (at == std::string::npos) return "<no banner>";
    std::size_t end = out.find('\n', at);
    // Without the check, npos + 1 would wrap to 0 and the whole output would be returned, banner
    // included.
    return end == std::string::npos ? std::string() : out.substr(end + 1);
}

TEST_F(ChartRun, ConsoleOfANormalRun) {
    someUsers();
    // The first node file has to be there for the "done!" in the expected consoles.
    nodes(1);
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string console;
    } rows[] = {
        // A file or pipe gets the console's last line ended.
        {"chart named", {"1", "chart.pcb"}, "\nTrying To Create chart.pcb ...done!\n"},
        {"default chart", {"1"}, "\nNo Output File Specified.\nUsing %TOLVEN% \\DATA\\TALROW.PCB ...done!\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto result = run(r.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(afterBanner(result.out), r.console);
    }
    // A bare file name lands in the working directory, the default chart in the data directory.
    EXPECT_TRUE(fs::exists(dir.path() / "chart.pcb"));
    EXPECT_TRUE(fs::exists(chart()));

    // The banner: an empty line, six logo lines, an empty line, the makers.
    auto result = run({"1"});
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < result.out.size();) {
        std::size_t end = result.out.find('\n', at);
        if (end == std::string::npos) break;
        lines.push_back(result.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Tallyrow v1.0 By Tallyrow Authors");
}

TEST_F(ChartRun, WithoutFirstNodeFileTheConsoleLineStaysOpen) {
    someUsers();
    auto result = run({"1", "chart.pcb"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // No "done!" follows; the stream's line is ended at exit all the same.
    EXPECT_EQ(afterBanner(result.out), "\nTrying To Create chart.pcb ...\n");
}

TEST_F(ChartRun, ChartToADevice) {
    someUsers();
    nodes(1);
    // The chart goes into the same stream as the console, so the test looks for its first and last
    // lines instead of comparing the whole output.
    auto result = run({"1", "/dev/stdout"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("@CLS@\r\n@X13Tallyrow v1.0"), std::string::npos);
    EXPECT_NE(result.out.find("\xA7@X07\r\n"), std::string::npos);
}

// Every stop: its exit code, its line on standard error, the previous chart
// untouched and no file left behind.
TEST_F(ChartRun, RunTimeErrorStops) {
    struct Row {
        const char* name;
        // Gets the fixture, so a row can call its helpers; it runs after the standard tree is in
        // place and may overwrite parts of it.
        std::function<void(ChartRun&)> setUp;
        std::vector<std::string> args;
        // Codes as the rows use them: 2 for a missing file, 3 for a missing directory or unmapped
        // drive, 5 for denied access or a directory in a file's place, 100 for too little to read,
        // 101 for a failed write.
        int exitCode;
        bool unprivileged = false;  // run as a user the permission bits bind
    } rows[] = {
        {"empty user base", [](ChartRun& t) { t.users({}); }, {"1"}, 100},
        {"user base shorter than one record",
         [](ChartRun& t) { t.dir.write("TOLVEN/DATA/USERS.DAT", std::string(999, 'x')); }, {"1"}, 100},
        {"no user base", [](ChartRun&) {}, {"1"}, 2},
        {"user base is a directory",
         [](ChartRun& t) { fs::create_directories(t.data() / "USERS.DAT"); }, {"1"}, 5},
        {"user base not readable",
         [](ChartRun& t) {
             t.someUsers();
             fs::permissions(t.data() / "USERS.DAT", fs::perms::none);
         },
         {"1"}, 5, true},
        {"no data directory",
         [](ChartRun& t) {
             testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\NODATA").writeTo(t.home() / "CONFIG.1");
         },
         {"1"}, 3},
        {"data directory on an unmapped drive",
         [](ChartRun& t) {
             t.someUsers();
             testkit::BbsConfigBuilder().dataPath("Q:\\TOLVEN\\DATA").writeTo(t.home() / "CONFIG.1");
         },
         {"1"}, 3},
        {"chart on an unmapped drive", [](ChartRun& t) { t.someUsers(); }, {"1", "Q:\\talrow.pcb"}, 3},
        {"chart in a missing directory", [](ChartRun& t) { t.someUsers(); }, {"1", "NODIR\\talrow.pcb"}, 3},
        {"chart name is a directory", [](ChartRun& t) { t.someUsers(); }, {"1", "TOLVEN"}, 5},
        {"chart to a full device", [](ChartRun& t) { t.someUsers(); }, {"1", "/dev/full"}, 101},
        {"second node file too short",
         [](ChartRun& t) {
             t.someUsers();
             t.nodes(1);
             // With only node 1 present a run ends with 0, but a second file that is there and too
             // short stops it.
             testkit::NodeStatsBuilder().fileSize(349).writeTo(t.data() / "bbs2.dat");
         },
         {"1"}, 100},
        {"first node file too short",
         [](ChartRun& t) {
             t.someUsers();
             // Present but empty is an error, while a first node file that is absent lets the run
             // end with 0.
             testkit::NodeStatsBuilder().fileSize(0).writeTo(t.data() / "bbs1.dat");
         },
         {"1"}, 100},
        {"node file readable but not writable (record files open for both)",
         [](ChartRun& t) {
             t.someUsers();
             t.nodes(2);
             // Read access alone isn't enough and stops the run with 5; with no access at all the
             // file is skipped, as UnreadableOptionalFilesAreSkipped expects.
             fs::permissions(t.data() / "bbs2.dat", fs::perms::owner_read);
         },
         {"1"}, 5, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one fixture, so each rebuilds the home from nothing; otherwise a file of
        // an earlier row, such as a short bbs2.dat, would reach the next.
        fs::remove_all(home());
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").writeTo(home() / "CONFIG.1");
        fs::create_directories(data());
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        r.setUp(*this);
        // Taken after setUp, so that the tree the program finds, previous chart included, is what
        // must be there afterwards.
        auto before = listing(dir.path());
        auto result = run(r.args, {}, r.unprivileged);
        EXPECT_EQ(result.exitCode, r.exitCode) << result.out << result.err;
        EXPECT_EQ(result.err.rfind("Runtime error " + std::to_string(r.exitCode) + " at ", 0), 0u) << result.err;
        EXPECT_EQ(listing(dir.path()), before);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST_F(ChartRun, OptionalFilesThatAreDirectoriesAreSkipped) {
    someUsers();
    nodes(1);
    fs::create_directories(dir.path() / "TALROW.INI");
    fs::create_directories(data() / "bbs2.dat");
    // Tells skipping one file from ending the search: with node 3 counted the sum would be 51, but
    // it has to stay 1.
    testkit::NodeStatsBuilder().weekCalls(50).writeTo(data() / "bbs3.dat");
    auto result = run({"1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string text = testkit::readFile(chart());
    EXPECT_EQ(text.rfind("@CLS@\r\n@X13", 0), 0u) << "default codes";
    EXPECT_NE(text.find("Calls/Week@X04: @X03    <1@X01"), std::string::npos) << "node 1 only";
}

TEST_F(ChartRun, UnreadableOptionalFilesAreSkipped) {
    someUsers();
    nodes(3);
    dir.write("TALROW.INI", "@X11\n");
    fs::permissions(dir.path() / "TALROW.INI", fs::perms::none);
    // Node 2 can't be opened, and node 3 isn't counted either: the sum expected is 1, not 1 + 3 =
    // 4.
    fs::permissions(data() / "bbs2.dat", fs::perms::none);
    // The last argument matters, as root would read the files in spite of their permission bits.
    auto result = run({"1"}, {}, true);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string text = testkit::readFile(chart());
    EXPECT_EQ(text.rfind("@CLS@\r\n@X13", 0), 0u);
    EXPECT_NE(text.find("Calls/Week@X04: @X03    <1@X01"), std::string::npos);
}

TEST_F(ChartRun, ChartReplacesThePreviousOne) {
    someUsers();
    dir.write("TOLVEN/DATA/TALROW.PCB", previousChart);  // matched whatever its case
    auto result = run({"1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto files = listing(data());
    // Where file names are case-sensitive, a second chart in lower case could lie beside the old
    // one; the old name must be kept instead.
    EXPECT_EQ(files.count("talrow.pcb"), 0u);
    ASSERT_EQ(files.count("TALROW.PCB"), 1u);
    EXPECT_EQ(files["TALROW.PCB"].rfind("@CLS@\r\n", 0), 0u);
    EXPECT_EQ(files.size(), 2u) << "USERS.DAT and the chart, nothing else";
}

}  // namespace

namespace {

TEST(CommandLine, HelpAndVersion) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string outStart;
        std::string err = "";
    } rows[] = {
        {{"--help"}, 0, "Usage: tallyrow NODE [CHARTFILE]\n"},
        {{"--version"}, 0, "tallyrow (Tallyrow) " TALLYROW_PROJECT_VERSION "\nCopyright (C) "},
        // Anything else goes to the start-up as it stands: no node number.
        {{"--help", "1"}, 1, "tOLvEN UART doorkit",
         "tallyrow: no node number 1 to 225 on the command line, got \"--help\" (exit 1)\n"},
        {{"--version", "x"}, 1, "tOLvEN UART doorkit",
         "tallyrow: no node number 1 to 225 on the command line, got \"--version\" (exit 1)\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0] + " " + std::to_string(r.args.size()));
        testkit::RunOptions options;
        options.clearEnvironment = true;
        // No row gets as far as needing a home directory, so a path that doesn't exist will do.
        options.env["TOLVEN"] = "/nonexistent";
        auto result = testkit::run(testkit::tallyrowBinary(), r.args, options);
        EXPECT_EQ(result.exitCode, r.exitCode);
        EXPECT_EQ(result.out.rfind(r.outStart, 0), 0u) << result.out;
        EXPECT_EQ(result.err, r.err);
    }
}

}  // namespace
