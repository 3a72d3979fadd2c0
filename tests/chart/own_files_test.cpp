// The run's own files are never its output. A chart, a viewer output or a
// top list named after a file the run reads, however the name is spelt, stops
// before anything is made and leaves every file as it was; standard output
// that is the chart's own file gets no console text; "-" is standard output
// for every program's output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/launcher.h"
#include "support/node_stats_builder.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

using testkit::describe;
using testkit::Launch;
using testkit::Outcome;
using testkit::runToEnd;

const std::string previousChart = "PREVIOUS CHART\r\n";
const std::string viewBinary = std::string(TALLYROW_BUILD_DIR) + "/viewer/tallyrow-view";
const std::string topBinary = std::string(TALLYROW_BUILD_DIR) + "/top/tallyrow-top";

// The files that differ between two listings of a tree ("" when none), so
// that a failure names them instead of printing whole files.
std::string changedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, content] : after) {
        const auto was = before.find(name);
        if (was == before.end()) names += "new " + name + "; ";
        else if (was->second != content) names += "changed " + name + "; ";
    }
    for (const auto& entry : before)
        if (after.count(entry.first) == 0) names += "gone " + entry.first + "; ";
    return names;
}

// Opens `path` in the child as descriptor `fd` with `flags` (an O_CREAT
// file is made 0644): the shell's <, 1<> and >>.
std::function<void()> redirect(int fd, const fs::path& path, int flags) {
    const std::string name = path.string();
    return [fd, name, flags] {
        const int opened = ::open(name.c_str(), flags, 0644);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    };
}

// Node 1 under C:\TOLVEN with every file a run reads or probes: CONFIG.1,
// TOLDOOR.1 asking for capture (TOLCAP.1), the string table, USERS.DAT, two
// node statistics files, TALROW.INI in the working directory, an exclusion
// file for tallyrow-top, and last week's chart. The I/O trace goes to a
// folder of its own.
class OwnFiles : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::BbsConfigBuilder()
            .dataPath("C:\\TOLVEN\\DATA")
            .stringTablePath("C:\\TOLVEN\\STRS")
            .capturePath("C:\\TOLVEN\\CAP")
            .use25Lines(1)
            .writeTo(home() / "CONFIG.1");
        testkit::DoorInfoBuilder().userName("NIGHT OWL").stringTableNumber(1).captureOn().secondsLeft(1800).write(
            data() / "TOLDOOR.1");
        dir.write("TOLVEN/STRS/STRS1.1", std::string(200 * 256, 'S'));
        dir.write("TOLVEN/CAP/TOLCAP.1", "an earlier capture\r\n");
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({
            testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
            testkit::UserRecordBuilder().name("PIXEL PUSHER").location("NORTH").upBytes(1290004112).upFiles(5023),
        }));
        testkit::NodeStatsBuilder().weekUpBytes(1234567).weekCalls(345).writeTo(data() / "bbs1.dat");
        testkit::NodeStatsBuilder().weekDnBytes(98765432).writeTo(data() / "bbs2.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("exclude.txt", "SYSOP\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }

    fs::path root() const { return dir.path(); }
    fs::path home() const { return root() / "TOLVEN"; }
    fs::path data() const { return home() / "DATA"; }
    fs::path chart() const { return data() / "talrow.pcb"; }
    fs::path trace() const { return traceDir.path() / "trace.txt"; }

    Launch launch(const std::string& program, std::vector<std::string> args) const {
        Launch l;
        l.program = program;
        l.args = std::move(args);
        l.env = {{"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_DRIVE_C", root().string()},
                 {"TALLYROW_IO_TRACE", trace().string()}};
        l.workingDirectory = root().string();
        return l;
    }
    Launch chartRun(std::vector<std::string> args = {"1"}) const { return launch(testkit::tallyrowBinary(), args); }

    // The chart a plain run writes to a file of its own.
    std::string freshChart() {
        const fs::path own = root() / "fresh.pcb";
        const Outcome o = runToEnd(chartRun({"1", own.string()}));
        EXPECT_EQ(o.exitCode, 0) << describe(o);
        const std::string text = testkit::readFile(own);
        fs::remove(own);
        return text;
    }

    testkit::TempDir dir;
    testkit::TempDir traceDir;
};

// Every file the run opens or finds, named as the chart in any spelling:
// error 5 at the chart's create, before anything is made, and every file as
// it was. The plain run of the first row shows the tree is sound.
TEST_F(OwnFiles, ChartNamedAfterAnInputStopsBeforeAnythingIsMade) {
    fs::create_hard_link(data() / "USERS.DAT", root() / "users.lnk");
    fs::create_symlink(data() / "USERS.DAT", root() / "users.sym");
    struct Row {
        const char* name;
        std::string chartArg;
        std::function<void(Launch&)> arrange;
        int exitCode;
    };
    const auto none = [](Launch&) {};
    const std::vector<Row> rows{
        {"a chart of its own", "week.pcb", none, 0},
        {"USERS.DAT in lower case", "TOLVEN/DATA/users.dat", none, 5},
        {"USERS.DAT as a DOS path", "C:\\TOLVEN\\DATA\\USERS.DAT", none, 5},
        {"USERS.DAT through /proc/self/cwd", "/proc/self/cwd/TOLVEN/DATA/USERS.DAT", none, 5},
        {"USERS.DAT by a hard link", "users.lnk", none, 5},
        {"USERS.DAT by the runner's own link", "users.sym", none, 5},
        {"/dev/stdin redirected from USERS.DAT", "/dev/stdin",
         [this](Launch& l) { l.inChild = redirect(0, data() / "USERS.DAT", O_RDONLY); }, 5},
        {"CONFIG.1", "c:\\tolven\\config.1", none, 5},
        {"TOLDOOR.1", "C:\\TOLVEN\\DATA\\toldoor.1", none, 5},
        {"bbs1.dat, read only after the chart is made", "C:\\TOLVEN\\DATA\\BBS1.DAT", none, 5},
        {"bbs2.dat", (data() / "bbs2.dat").string(), none, 5},
        {"TALROW.INI", "talrow.ini", none, 5},
        {"TOLCAP.1", "C:\\TOLVEN\\CAP\\TOLCAP.1", none, 5},
        {"the string table", "C:\\TOLVEN\\STRS\\strs1.1", none, 5},
        {"the I/O trace", "", [this](Launch&) { traceDir.write("trace.txt", "earlier trace\n"); }, 5},
        {"the I/O trace before it is made", "", [](Launch&) {}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(trace());
        Launch l = chartRun({"1", row.chartArg.empty() ? trace().string() : row.chartArg});
        row.arrange(l);
        const auto before = testkit::treeListing(root());
        const auto traceBefore = testkit::treeListing(traceDir.path());
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, row.exitCode) << describe(o);
        if (row.exitCode == 0) {
            EXPECT_NE(testkit::readFile(root() / "week.pcb").find("PIXEL PUSHER"), std::string::npos);
            fs::remove(root() / "week.pcb");
            continue;
        }
        EXPECT_NE(o.err.find("Runtime error 5 at create "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("one of the files this run reads"), std::string::npos) << o.err;
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        const auto traceAfter = testkit::treeListing(traceDir.path());
        for (const auto& [name, text] : traceAfter) {
            EXPECT_EQ(text.find("@CLS@"), std::string::npos) << name << " holds a chart";
            if (traceBefore.count(name) != 0) {
                EXPECT_EQ(text.rfind(traceBefore.at(name), 0), 0u) << name;
            }
        }
    }
}

// A file the run looked for and did not find, that the next run reads once
// it is there (the first missing node statistics number, a missing
// TALROW.INI, SXDOOR.1 or string table), is no chart name either, in any
// letter case: the chart would become next week's node totals, colour codes,
// caller or strings, and every later run would stop over it. A name the run
// never reads (past the first gap) is written.
TEST_F(OwnFiles, ChartNamedAfterAFileTheNextRunReadsStopsBeforeAnythingIsMade) {
    fs::remove(root() / "TALROW.INI");
    fs::remove(home() / "STRS" / "STRS1.1");
    testkit::BbsConfigBuilder()
        .dataPath("C:\\TOLVEN\\DATA")
        .stringTablePath("C:\\TOLVEN\\STRS")
        .capturePath("C:\\TOLVEN\\CAP")
        .use25Lines(1)
        .useSxDoor(1)
        .writeTo(home() / "CONFIG.1");
    struct Row {
        const char* name;
        std::string program;
        std::string out;
        int exitCode;
    };
    const std::vector<Row> rows{
        {"the first missing bbs<N>.dat", testkit::tallyrowBinary(), "C:\\TOLVEN\\DATA\\bbs3.dat", 5},
        {"the first missing bbs<N>.dat in upper case", testkit::tallyrowBinary(), "TOLVEN/DATA/BBS3.DAT", 5},
        {"a missing TALROW.INI", testkit::tallyrowBinary(), "talrow.ini", 5},
        {"a missing SXDOOR.1 the configuration asks for", testkit::tallyrowBinary(), "TOLVEN/DATA/sxdoor.1", 5},
        {"a missing string table", testkit::tallyrowBinary(), "C:\\TOLVEN\\STRS\\STRS1.1", 5},
        {"a number past the first gap", testkit::tallyrowBinary(), "TOLVEN/DATA/bbs4.dat", 0},
        {"tallyrow-top: the first missing bbs<N>.dat", topBinary, "TOLVEN/DATA/bbs3.dat", 5},
        {"tallyrow-top: a missing TALROW.INI", topBinary, "TALROW.INI", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = testkit::treeListing(root());
        const Outcome o = runToEnd(launch(row.program, {"1", row.out}));
        EXPECT_EQ(o.exitCode, row.exitCode) << describe(o);
        if (row.exitCode == 0) {
            fs::remove(root() / row.out);
            continue;
        }
        EXPECT_NE(o.err.find("one of the files this run reads"), std::string::npos) << o.err;
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
    }
}

// Standard output that is the chart's own file (1<>chart, >>chart, for a
// chart named or the default one) takes no console text: a run that fails
// leaves the old chart byte for byte, one that succeeds leaves the chart
// alone in it. A log on standard output still gets the console text, and
// /dev/stdin naming the run's own input pipe is refused.
TEST_F(OwnFiles, StandardOutputOntoTheChartTakesNoConsoleText) {
    const std::string expected = freshChart();
    const fs::path named = root() / "week.pcb";
    const Outcome plain = runToEnd(chartRun({"1", named.string()}));
    const std::string console = plain.out;
    ASSERT_NE(console.find("Trying To Create"), std::string::npos) << describe(plain);
    // How a row makes the run fail: a record file cut to 10 bytes (exit 100),
    // or a FOSSIL that does not answer, whose screen comes after the data
    // path is read (exit 1).
    enum class Failure { none, shortUsers, shortDoorRecord, fossilAbsent };
    struct Row {
        const char* name;
        bool defaultChart;  // else week.pcb, named on the command line
        int flags;          // how standard output is opened on the chart
        Failure failure;
    };
    const int readWrite = O_RDWR;
    const int append = O_WRONLY | O_APPEND;
    const std::vector<Row> rows{
        {"1<>week.pcb", false, readWrite, Failure::none},
        {">>week.pcb", false, append, Failure::none},
        {"1<>week.pcb, failing", false, readWrite, Failure::shortUsers},
        {">>week.pcb, failing", false, append, Failure::shortUsers},
        {">>week.pcb, failing in the start-up", false, append, Failure::shortDoorRecord},
        {"1<>talrow.pcb", true, readWrite, Failure::none},
        {">>talrow.pcb", true, append, Failure::none},
        {"1<>talrow.pcb, failing", true, readWrite, Failure::shortUsers},
        {">>talrow.pcb, failing", true, append, Failure::shortUsers},
        {">>talrow.pcb, a start-up screen after the data path is read", true, append, Failure::fossilAbsent},
        {">>week.pcb, a start-up screen", false, append, Failure::fossilAbsent},
    };
    const std::string users = testkit::readFile(data() / "USERS.DAT");
    const std::string door = testkit::readFile(data() / "TOLDOOR.1");
    const std::string config = testkit::readFile(home() / "CONFIG.1");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path target = row.defaultChart ? chart() : named;
        dir.write(fs::relative(target, root()).string(), previousChart);
        Launch l = chartRun(row.defaultChart ? std::vector<std::string>{"1"}
                                             : std::vector<std::string>{"1", named.string()});
        l.inChild = redirect(1, target, row.flags);
        int exitCode = 100;
        switch (row.failure) {
            case Failure::none: exitCode = 0; break;
            case Failure::shortUsers: dir.write("TOLVEN/DATA/USERS.DAT", users.substr(0, 10)); break;
            case Failure::shortDoorRecord: dir.write("TOLVEN/DATA/TOLDOOR.1", door.substr(0, 10)); break;
            case Failure::fossilAbsent:
                testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").comDriver(1).comPort(1).comBaudRate(2400)
                    .writeTo(home() / "CONFIG.1");
                l.env["TALLYROW_FOSSIL"] = "absent";
                exitCode = 1;
                break;
        }
        const Outcome o = runToEnd(l);
        dir.write("TOLVEN/DATA/USERS.DAT", users);
        dir.write("TOLVEN/DATA/TOLDOOR.1", door);
        dir.write("TOLVEN/CONFIG.1", config);
        EXPECT_EQ(o.exitCode, exitCode) << describe(o);
        const std::string after = testkit::readFile(target);
        EXPECT_TRUE(after == (exitCode == 0 ? expected : previousChart))
            << after.size() << " bytes: " << after.substr(0, 40);
    }

    // A log that is not the chart gets the console text as before.
    const fs::path log = root() / "run.log";
    dir.write("run.log", "last week\n");
    Launch logged = chartRun({"1", named.string()});
    logged.inChild = redirect(1, log, O_WRONLY | O_APPEND);
    EXPECT_EQ(runToEnd(logged).exitCode, 0);
    EXPECT_EQ(testkit::readFile(log), "last week\n" + console);

    Launch piped = chartRun({"1", "/dev/stdin"});
    piped.input = "the run's own input\n";
    const auto before = testkit::treeListing(root());
    const Outcome o = runToEnd(piped);
    EXPECT_EQ(o.exitCode, 5) << describe(o);
    EXPECT_NE(o.err.find("Runtime error 5 at create /dev/stdin"), std::string::npos) << o.err;
    EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
}

// "-" is standard output for the chart as for the viewer's outputs and the
// top list: written there as it goes (">>" appends, a pipe takes it), the
// same bytes as a file of that name gets, no file named "-" made and no
// console text beside the chart. "./-" is still a file named "-", as DOS
// names it. Two outputs on standard output, or standard output that is a
// file the run reads, are refused before anything is written.
TEST_F(OwnFiles, DashIsStandardOutputForEveryOutput) {
    const std::string expected = freshChart();
    dir.write("chart.pcb", expected);
    const fs::path art = root() / "art.ans", page = root() / "page.html", picture = root() / "picture.png";
    ASSERT_EQ(runToEnd(launch(viewBinary, {"chart.pcb", "--ans", art.string(), "--html", page.string(), "--png",
                                           picture.string(), "--title", "T"}))
                  .exitCode,
              0);

    struct Row {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string stdoutFile;  // "" a pipe the test reads; else appended to
        int exitCode;
        std::string output;  // what standard output gets
    };
    const std::vector<Row> rows{
        {"tallyrow 1 -", testkit::tallyrowBinary(), {"1", "-"}, "", 0, expected},
        {"tallyrow 1 - >>log", testkit::tallyrowBinary(), {"1", "-"}, "log", 0, expected},
        {"tallyrow 1 - >>USERS.DAT", testkit::tallyrowBinary(), {"1", "-"}, "TOLVEN/DATA/USERS.DAT", 5, ""},
        {"--ans -", viewBinary, {"chart.pcb", "--ans", "-", "--title", "T"}, "", 0, testkit::readFile(art)},
        {"--html -", viewBinary, {"chart.pcb", "--html=-", "--title", "T"}, "", 0, testkit::readFile(page)},
        {"--png -", viewBinary, {"chart.pcb", "--png", "-"}, "", 0, testkit::readFile(picture)},
        {"--ans - --html -", viewBinary, {"chart.pcb", "--ans", "-", "--html", "-"}, "", 1, ""},
        {"--html - >>chart.pcb", viewBinary, {"chart.pcb", "--html", "-"}, "chart.pcb", 1, ""},
        {"tallyrow-top 1 - >>exclude.txt", topBinary, {"--exclude", "exclude.txt", "1", "-"}, "exclude.txt", 5, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dir.write("log", "earlier\n");
        Launch l = launch(row.program, row.args);
        const fs::path out = root() / row.stdoutFile;
        if (!row.stdoutFile.empty()) l.inChild = redirect(1, out, O_WRONLY | O_APPEND);
        const auto before = testkit::treeListing(root());
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, row.exitCode) << describe(o);
        EXPECT_FALSE(fs::exists(root() / "-"));
        if (row.exitCode != 0) {
            EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
            EXPECT_EQ(o.out, "");
        } else if (row.stdoutFile.empty()) {
            EXPECT_TRUE(o.out == row.output) << o.out.size() << " bytes, not " << row.output.size();
        } else {
            EXPECT_EQ(testkit::readFile(out), before.at(row.stdoutFile) + row.output);
        }
    }
    EXPECT_EQ(testkit::readFile(chart()), previousChart) << "a run above wrote the default chart";

    // On a terminal "-" shows the chart alone, without the local screen's
    // drawing around it.
    Launch onTerminal = chartRun({"1", "-"});
    onTerminal.output = testkit::Output::terminal;
    const Outcome shown = runToEnd(onTerminal);
    EXPECT_EQ(shown.exitCode, 0) << describe(shown);
    EXPECT_NE(shown.out.find("Total Upload/Week"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("\x1b["), std::string::npos) << shown.out;

    const Outcome dotDash = runToEnd(chartRun({"1", "./-"}));
    EXPECT_EQ(dotDash.exitCode, 0) << describe(dotDash);
    EXPECT_EQ(testkit::readFile(root() / "-"), expected);
}

// The viewer's outputs: none may be the display file it reads, by any name,
// nor another output's file; the refusal comes before any output is made.
TEST_F(OwnFiles, ViewerOutputsNeverReplaceItsInputOrEachOther) {
    const std::string expected = freshChart();
    dir.write("chart.pcb", expected);
    fs::create_hard_link(root() / "chart.pcb", root() / "chart.lnk");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Row> rows{
        {"--png over the input", {"chart.pcb", "--png", "chart.pcb"}, "it is the file read"},
        {"--png over the input through /proc", {"chart.pcb", "--png", "/proc/self/cwd/chart.pcb"}, "it is the file read"},
        {"--ans over a hard link to the input", {"chart.pcb", "--ans", "chart.lnk"}, "it is the file read"},
        {"--html over the input, after a --png", {"chart.pcb", "--png", "p.png", "--html", "./chart.pcb"},
         "it is the file read"},
        {"--ans and --html naming one file", {"chart.pcb", "--ans", "out.txt", "--html", "./out.txt"},
         "--ans and --html name the same file"},
        {"--png and --ans naming one file", {"chart.pcb", "--png", "out.txt", "--ans", "out.txt"},
         "--png and --ans name the same file"},
        {"standard input over its own file", {"-", "--ans", "chart.pcb"}, "it is the file read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Launch l = launch(viewBinary, row.args);
        if (row.args[0] == "-") l.inChild = redirect(0, root() / "chart.pcb", O_RDONLY);
        const auto before = testkit::treeListing(root());
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, 1) << describe(o);
        EXPECT_NE(o.err.find(row.says), std::string::npos) << o.err;
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
    }
}

// tallyrow-top's OUT over USERS.DAT, TALROW.INI or the exclusion file, in any
// spelling: error 5 before anything is made.
TEST_F(OwnFiles, TopListNeverReplacesWhatItReads) {
    for (const std::string out : {"c:\\tolven\\data\\users.dat", "talrow.ini", "./EXCLUDE.TXT", "/dev/stdin"}) {
        SCOPED_TRACE(out);
        Launch l = launch(topBinary, {"--exclude", "exclude.txt", "1", out});
        if (out == "/dev/stdin") l.inChild = redirect(0, data() / "USERS.DAT", O_RDONLY);
        const auto before = testkit::treeListing(root());
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, 5) << describe(o);
        EXPECT_NE(o.err.find("Runtime error 5 at create"), std::string::npos) << o.err;
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
    }
    const Outcome plain = runToEnd(launch(topBinary, {"--exclude", "exclude.txt", "1", "top.pcb"}));
    EXPECT_EQ(plain.exitCode, 0) << describe(plain);
}

// Nor over its history, the SQLite file of every week's snapshot, whether it
// is there already or this recording run would make it.
TEST_F(OwnFiles, TopListNeverReplacesItsHistory) {
    const Outcome first = runToEnd(launch(topBinary, {"--history", "hist.db", "--record", "1", "top.pcb"}));
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const std::vector<std::vector<std::string>> rows{
        {"--history", "hist.db", "--record", "1", "hist.db"},
        {"--history", "hist.db", "1", "./HIST.DB"},
        {"--history", (root() / "hist.db").string(), "--record", "1", "c:\\hist.db"},
        {"--history", "new.db", "--record", "1", "new.db"},
    };
    for (const std::vector<std::string>& args : rows) {
        SCOPED_TRACE(args.back());
        const auto before = testkit::treeListing(root());
        const Outcome o = runToEnd(launch(topBinary, args));
        EXPECT_EQ(o.exitCode, 64) << describe(o);
        EXPECT_NE(o.err.find("is the history"), std::string::npos) << o.err;
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
    }
    const Outcome read = runToEnd(launch(topBinary, {"--history", "hist.db", "1", "top.pcb"}));
    EXPECT_EQ(read.exitCode, 0) << describe(read);
}

}  // namespace
