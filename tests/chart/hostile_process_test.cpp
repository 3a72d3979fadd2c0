// The real program in a hostile process environment: closed standard
// descriptors, every ending signal at fixed moments of the run, ignored
// signals, dead pipes, a file size limit, a full stdout pipe, stale temporary
// files, a directory that takes no new file, control bytes in names.
//
// The tree: node 3 with the UART driver on port 1 (the I/O trace is on, so
// each case can see whether the port was restored), a capture file, the door
// record, a user base, two node statistics files, TALROW.INI and a previous
// chart. TALLYROW_FAIL_CALL=N:hold stops a run before its N-th host file call
// until a signal arrives, which gives each signal case a fixed moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/full_pipe.h"
#include "support/launcher.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

const std::string previousChart = "PREVIOUS CHART\r\n";
const std::string earlierCapture = "an earlier capture\r\n";

// ---------------------------------------------------------------------------
// One run of a program with the process set-up a case asks for.

using testkit::describe;
using testkit::Launch;
using testkit::Outcome;
using testkit::Output;
using testkit::Running;
using testkit::runToEnd;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Whether the trace shows the UART, once opened, closed again as the normal
// end closes it: the vector set back (its second set), nothing after it, and
// the controller mask as it was found.
bool portRestored(const std::string& trace) {
    int vectorSets = 0;
    std::string maskFound, lastMask;
    const std::vector<std::string> all = lines(trace);
    for (const std::string& line : all) {
        if (line == "setvect 0C") ++vectorSets;
        if (line.rfind("in 0021 ", 0) == 0 && maskFound.empty()) maskFound = line.substr(8);
        if (line.rfind("out 0021 ", 0) == 0) lastMask = line.substr(9);
    }
    if (vectorSets == 0) return true;  // never opened
    return vectorSets == 2 && all.back() == "setvect 0C" && lastMask == maskFound;
}

// The names of the files that differ between two listings of a tree ("" when
// none), so that a failure names them instead of printing whole files.
std::string changedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, content] : after) {
        auto was = before.find(name);
        if (was == before.end()) names += "new " + name + "; ";
        else if (was->second != content) names += "changed " + name + "; ";
    }
    for (const auto& [name, content] : before)
        if (after.find(name) == after.end()) names += "gone " + name + "; ";
    return names;
}

bool portOpened(const std::string& trace) { return trace.find("setvect 0C") != std::string::npos; }

// ---------------------------------------------------------------------------

class HostileProcess : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path home = root() / "TOLVEN";
        testkit::BbsConfigBuilder()
            .dataPath("C:\\TOLVEN\\DATA")
            .capturePath("C:\\TOLVEN\\CAP")
            .comDriver(2).comPort(1).comBaudRate(2400).comParity('N').comDataBits(8).comStopBits(1)
            .statusForeground(15).statusBackground(1).statusHighlight(14).use25Lines(1)
            .writeTo(home / "CONFIG.3");
        testkit::DoorInfoBuilder().userName("NIGHT OWL").statusBarOn().captureOn().doorNodeNumber(3)
            .secondsLeft(2700).write(home / "DATA" / "TOLDOOR.3");
        dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({
            testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
            testkit::UserRecordBuilder().name("PIXEL PUSHER").location("NORTH").upBytes(1290004112).upFiles(5023),
        }));
        testkit::NodeStatsBuilder().weekUpBytes(1234567).weekUpFiles(12).weekCalls(345).monthCalls(1500)
            .writeTo(home / "DATA" / "bbs1.dat");
        testkit::NodeStatsBuilder().weekDnBytes(98765432).weekDnFiles(4321).writeTo(home / "DATA" / "bbs2.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        // Every user may reach the trace; the tree is handed over where a case
        // runs unprivileged.
        fs::permissions(traceDir.path(), fs::perms::all);
    }

    fs::path root() const { return dir.path(); }
    fs::path data() const { return root() / "TOLVEN" / "DATA"; }
    fs::path chart() const { return data() / "talrow.pcb"; }
    fs::path traceFile() const { return traceDir.path() / "trace.txt"; }
    std::string trace() const { return fs::exists(traceFile()) ? testkit::readFile(traceFile()) : std::string(); }

    Launch launch(std::vector<std::string> args = {"3"}) {
        fs::remove(traceFile());
        Launch l;
        l.args = std::move(args);
        l.env = {{"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_DRIVE_C", root().string()},
                 {"TALLYROW_IO_TRACE", traceFile().string()}};
        l.workingDirectory = root().string();
        return l;
    }
    Launch heldAt(unsigned call) {
        Launch l = launch();
        l.env["TALLYROW_FAIL_CALL"] = std::to_string(call) + ":hold";
        return l;
    }

    // The number of the host file call that creates the chart: the one whose
    // failure names it.
    unsigned chartCreateCall() {
        for (unsigned n = 1; n < 100; ++n) {
            Launch l = launch();
            l.env["TALLYROW_FAIL_CALL"] = std::to_string(n) + ":5";
            const bool found = runToEnd(l).err.find("at create") != std::string::npos;
            dir.write("TOLVEN/DATA/talrow.pcb", previousChart);  // a run past an optional file's failure wrote it
            if (found) return n;
        }
        ADD_FAILURE() << "no call creates the chart";
        return 0;
    }
    // Host file calls of a whole run, counted in-process on the same tree.
    unsigned callsOfARun() {
        unsigned calls = testkit::hostCallsOfARun(root(), dir.str(), "C:\\TOLVEN", "3");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        return calls;
    }

    // True when the held run has its new chart open in the data directory:
    // an unnamed file, or a named temporary one beside the chart.
    bool chartPending(pid_t pid) const {
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            std::error_code ec;
            const std::string target = fs::read_symlink(entry.path(), ec).string();
            if (!ec && target.rfind(data().string() + "/", 0) == 0 &&
                (target.find("(deleted)") != std::string::npos || target.find(".tmp") != std::string::npos))
                return true;
        }
        return false;
    }

    testkit::TempDir dir;
    testkit::TempDir traceDir;
};

// ---------------------------------------------------------------------------
// Closed standard descriptors.

// Started with any of 0, 1, 2 closed and a failure at each host file call in
// turn, no BBS file ever gets the console text or the stop line: the tree is
// unchanged but for the chart of a run that completes.
TEST_F(HostileProcess, ClosedStandardDescriptorsNeverBecomeBbsFiles) {
    const auto before = testkit::treeListing(root());
    const unsigned calls = callsOfARun();
    ASSERT_GT(calls, 10u);
    const std::vector<std::set<int>> closings = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    for (const std::set<int>& closed : closings) {
        for (unsigned n = 0; n <= calls; ++n) {
            std::string which;
            for (int fd : closed) which += std::to_string(fd) + " ";
            SCOPED_TRACE("closed " + which + "failing call " + std::to_string(n));
            Launch l = launch();
            l.closed = closed;
            if (n > 0) l.env["TALLYROW_FAIL_CALL"] = std::to_string(n) + ":100";
            const Outcome o = runToEnd(l);
            ASSERT_FALSE(o.timedOut);
            // 2: the configuration did not open, so USERS.DAT is looked for
            // without a data path.
            EXPECT_TRUE(o.exitCode == 0 || o.exitCode == 2 || o.exitCode == 100) << describe(o);
            auto after = testkit::treeListing(root());
            if (o.exitCode == 0) {
                EXPECT_NE(after["TOLVEN/DATA/talrow.pcb"], previousChart);
                after["TOLVEN/DATA/talrow.pcb"] = previousChart;
            }
            EXPECT_EQ(changedFiles(before, after), "");
            EXPECT_TRUE(portRestored(trace()));
            dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        }
    }
}

// The viewer and the inspector make the same call first: their output with
// standard output and error closed lands nowhere, and what they write is as
// it is in a normal run.
TEST_F(HostileProcess, ViewerAndInspectorWithClosedStandardDescriptors) {
    Launch l = launch();
    ASSERT_EQ(runToEnd(l).exitCode, 0);
    const fs::path art = root() / "chart.ans";
    Launch view;
    view.program = std::string(TALLYROW_BUILD_DIR) + "/viewer/tallyrow-view";
    view.args = {chart().string(), "--ans", art.string(), "--title", "T"};
    ASSERT_EQ(runToEnd(view).exitCode, 0);
    const std::string expected = testkit::readFile(art);
    fs::remove(art);
    view.closed = {0, 1, 2};
    EXPECT_EQ(runToEnd(view).exitCode, 0);
    EXPECT_EQ(testkit::readFile(art), expected);

    Launch inspect;
    inspect.program = std::string(TALLYROW_BUILD_DIR) + "/inspect/tallyrow-inspect";
    inspect.args = {"C:\\TOLVEN", "3"};
    inspect.env = {{"TALLYROW_DRIVE_C", root().string()}};
    inspect.closed = {1, 2};
    const auto before = testkit::treeListing(root());
    EXPECT_EQ(runToEnd(inspect).exitCode, 0);
    EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
}

// ---------------------------------------------------------------------------
// Every ending signal, the handler's mask, no window without clean-up.

// Each ending signal arriving while the new chart is open and the port
// programmed: the process ends by that signal, the tree is as before (the
// previous chart, no temporary file) and the port is restored.
TEST_F(HostileProcess, EveryEndingSignalCleansUpAndEndsByIt) {
    const unsigned create = chartCreateCall();
    ASSERT_GT(create, 0u);
    const auto before = testkit::treeListing(root());
    const std::vector<std::pair<int, const char*>> signals = {
        {SIGHUP, "HUP"},   {SIGINT, "INT"},       {SIGQUIT, "QUIT"},   {SIGTERM, "TERM"},  {SIGALRM, "ALRM"},
        {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"},     {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGXCPU, "XCPU"},
        {SIGIO, "IO"},     {SIGPWR, "PWR"},       {SIGSYS, "SYS"},     {SIGTRAP, "TRAP"},  {SIGRTMIN, "RTMIN+0"},  {SIGRTMIN + 3, "RTMIN+3"},
        {SIGSEGV, "SEGV"}, {SIGBUS, "BUS"},       {SIGILL, "ILL"},     {SIGFPE, "FPE"},    {SIGABRT, "ABRT"},
    };
    for (const auto& [signo, name] : signals) {
        SCOPED_TRACE(name);
        Running running(heldAt(create + 1));
        ASSERT_TRUE(running.waitUntilHeld());
        EXPECT_TRUE(chartPending(running.pid()));
        running.send(signo);
        const Outcome o = running.finish();
        EXPECT_EQ(o.signal, signo) << describe(o);
        // The last line on standard error names the signal.
        EXPECT_TRUE(o.err.ends_with("\ntallyrow: node 3: ended by signal " + std::string(name) + " (exit " +
                                    std::to_string(128 + signo) + ")\n"))
            << o.err;
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        EXPECT_TRUE(portOpened(trace()));
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
}

// A signal at every host file call of the run (TERM), and SIGKILL while the
// chart is open: nothing is left behind either way, and the port is restored
// whenever TERM finds it open.
TEST_F(HostileProcess, SignalAtEveryHostFileCallLeavesNothing) {
    const unsigned calls = callsOfARun();
    const auto before = testkit::treeListing(root());
    for (unsigned n = 1; n <= calls; ++n) {
        SCOPED_TRACE("held at call " + std::to_string(n));
        Running running(heldAt(n));
        ASSERT_TRUE(running.waitUntilHeld());
        running.send(SIGTERM);
        const Outcome o = running.finish();
        EXPECT_EQ(o.signal, SIGTERM) << describe(o);
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
    // Nothing a process can do survives SIGKILL but the unnamed chart, which
    // the file system drops with the process.
    const unsigned create = chartCreateCall();
    Running running(heldAt(create + 1));
    ASSERT_TRUE(running.waitUntilHeld());
    running.send(SIGKILL);
    EXPECT_EQ(running.finish().signal, SIGKILL);
    EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
}

// TERM, INT and HUP back to back, many times: the clean-up is never cut
// short by the next signal.
TEST_F(HostileProcess, SignalsBackToBackNeverCutTheCleanUpShort) {
    const unsigned create = chartCreateCall();
    const auto before = testkit::treeListing(root());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Running running(heldAt(create + 1 + static_cast<unsigned>(round % 3)));
        ASSERT_TRUE(running.waitUntilHeld());
        running.send(SIGTERM);
        running.send(SIGINT);
        running.send(SIGHUP);
        const Outcome o = running.finish();
        EXPECT_TRUE(o.signal == SIGTERM || o.signal == SIGINT || o.signal == SIGHUP) << describe(o);
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
}

// Signals ignored by whoever started the run stay ignored: the run goes on
// past them and ends by the next one (or completes).
TEST_F(HostileProcess, SignalIgnoredAtStartStaysIgnored) {
    const unsigned create = chartCreateCall();
    for (int signo : {SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signo);
        Launch l = heldAt(create + 1);
        l.ignored = {signo};
        Running running(l);
        ASSERT_TRUE(running.waitUntilHeld());
        running.send(signo);
        running.send(SIGTERM);
        const Outcome o = running.finish();
        EXPECT_EQ(o.signal, SIGTERM) << describe(o);
        EXPECT_TRUE(portRestored(trace()));
    }
    Launch l = launch();
    l.ignored = {SIGHUP};  // as nohup starts it
    EXPECT_EQ(runToEnd(l).exitCode, 0);
}

// PIPE and XFSZ are ignored: the write fails instead. A chart written to a
// pipe whose reader is gone stops with 101 (port restored); console text to
// such a pipe does not change the result; a chart past the file size limit
// stops with 101, the previous chart kept and no temporary file left.
TEST_F(HostileProcess, DeadPipesAndTheFileSizeLimitAreWriteFailures) {
    const auto before = testkit::treeListing(root());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Output output;
        rlim_t fileSizeLimit;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"chart to a dead pipe", {"3", "/dev/stdout"}, Output::deadReader, RLIM_INFINITY, 101},
        {"console to a dead pipe", {"3"}, Output::deadReader, RLIM_INFINITY, 0},
        {"chart past the file size limit", {"3"}, Output::collected, 512, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch l = launch(c.args);
        l.output = c.output;
        l.fileSizeLimit = c.fileSizeLimit;
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        if (c.exitCode == 101) {
            EXPECT_NE(o.err.find("Runtime error 101 at write chart file"), std::string::npos) << o.err;
            EXPECT_EQ(o.out.find("done!"), std::string::npos);
            EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        } else {
            EXPECT_NE(testkit::readFile(chart()), previousChart);
            dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        }
        EXPECT_TRUE(portOpened(trace()));
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
}

// The bits of /proc/PID/status's shared pending set (ShdPnd).
unsigned long long pendingSignals(pid_t pid) {
    std::istringstream status(testkit::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// Two ending signals at once: the run is stopped, both are sent, then it goes
// on. The kernel hands over the first (the lower number, a fault before the
// rest); its handler runs with every other signal held off, so the second
// never starts a handler of its own inside it: the run ends by the first,
// cleaned up once.
TEST_F(HostileProcess, ASecondSignalWaitsForTheFirstsCleanUp) {
    const unsigned create = chartCreateCall();
    ASSERT_GT(create, 0u);
    const auto before = testkit::treeListing(root());
    struct Row {
        int first, second;  // sent second, then first; `first` is delivered first
    };
    const std::vector<Row> rows{{SIGINT, SIGTERM}, {SIGHUP, SIGQUIT}, {SIGTERM, SIGRTMIN + 3}, {SIGSEGV, SIGHUP}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.first)) + " with " + strsignal(row.second));
        Running running(heldAt(create + 1));
        ASSERT_TRUE(running.waitUntilHeld());
        ASSERT_TRUE(running.stopAndWait());
        running.send(row.second);
        running.send(row.first);
        const unsigned long long both = (1ull << (row.first - 1)) | (1ull << (row.second - 1));
        EXPECT_EQ(pendingSignals(running.pid()) & both, both) << "both pending before the run goes on";
        running.send(SIGCONT);
        const Outcome o = running.finish();
        EXPECT_EQ(o.signal, row.first) << describe(o);
        EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
}

// A run whose standard output is a full pipe nobody reads waits in its last
// console flush; TERM, INT and HUP still end it, with the port restored, also
// when standard error is the same pipe (the signal's line is dropped). A run
// that fails with standard error full ends with its error all the same.
TEST_F(HostileProcess, SignalsEndARunWaitingOnAFullStdoutPipe) {
    for (Output output : {Output::fullPipe, Output::fullSharedPipe}) {
        for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(output == Output::fullPipe ? "stdout" : "stdout and stderr") + " full, signal " +
                         std::to_string(signo));
            Launch l = launch();
            l.output = output;
            const testkit::BlockedEnd end = testkit::signalWhileBlockedOnFullPipe(l, signo);
            ASSERT_TRUE(end.blocked) << "the run never blocked writing to its output";
            EXPECT_FALSE(end.outcome.timedOut) << "the handler waited on the pipe";
            EXPECT_EQ(end.outcome.signal, signo) << describe(end.outcome);
            EXPECT_TRUE(portRestored(trace())) << trace();
        }
    }
    fs::remove(data() / "USERS.DAT");
    const Outcome failed = testkit::failWithFullErrorPipe(launch());
    EXPECT_FALSE(failed.timedOut) << "the failure line waited on the pipe";
    EXPECT_EQ(failed.exitCode, 2) << describe(failed);
    EXPECT_TRUE(portRestored(trace())) << trace();
}

// On a terminal, each ending signal leaves the terminal's settings as found
// (echo on again) and the port restored.
TEST_F(HostileProcess, SignalOnATerminalLeavesEchoOn) {
    const unsigned create = chartCreateCall();
    for (int signo : {SIGQUIT, SIGTERM, SIGINT, SIGUSR1, SIGSEGV}) {
        SCOPED_TRACE(signo);
        Launch l = heldAt(create + 1);
        l.output = Output::terminal;
        Running running(l);
        ASSERT_TRUE(running.waitUntilHeld());
        running.send(signo);
        const Outcome o = running.finish();
        EXPECT_EQ(o.signal, signo) << describe(o);
        EXPECT_TRUE(o.echoAfter);
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
}

// Temporary files of killed runs never stand in the way of a later run,
// even under the names the old scheme would have given this one.
TEST_F(HostileProcess, StaleTemporaryFilesDoNotBlockARun) {
    Launch l = launch();
    const std::string dataDir = data().string();
    l.inChild = [dataDir] {
        const std::string pid = std::to_string(::getpid());
        for (int n = 0; n <= 200; ++n) {
            const std::string name = dataDir + "/.talrow.pcb." + pid + "." + std::to_string(n) + ".tmp";
            ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
        }
    };
    const Outcome o = runToEnd(l);
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_NE(testkit::readFile(chart()), previousChart);
}

// ---------------------------------------------------------------------------
// "done!" only when it is true.

TEST_F(HostileProcess, DoneOnlyOnceTheFooterIsWritten) {
    Outcome full = runToEnd(launch({"3", "/dev/full"}));
    EXPECT_EQ(full.exitCode, 101) << describe(full);
    EXPECT_NE(full.out.find("Trying To Create /dev/full ..."), std::string::npos);
    EXPECT_EQ(full.out.find("done!"), std::string::npos) << full.out;
    EXPECT_TRUE(portRestored(trace()));
    Outcome normal = runToEnd(launch({"3"}));
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_NE(normal.out.find("...done!"), std::string::npos);
}

// ---------------------------------------------------------------------------
// A directory that takes no new file.

// As an unprivileged user (root bypasses the directory's bits): a writable
// chart in a directory without write permission is written in place; a
// missing or read-only chart there gives 5 and changes nothing.
TEST_F(HostileProcess, ChartInADirectoryThatTakesNoNewFile) {
    struct Case {
        const char* name;
        bool chartThere;
        fs::perms chartMode;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"writable chart: written in place", true, fs::perms::owner_read | fs::perms::owner_write, 0},
        {"read-only chart", true, fs::perms::owner_read, 5},
        {"no chart yet", false, fs::perms::none, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(data(), fs::perms::all);
        fs::remove(chart());
        if (c.chartThere) dir.write("TOLVEN/DATA/talrow.pcb", previousChart + std::string(4000, 'p'));
        testkit::handOverTree(root());
        testkit::handOverTree(traceDir.path());
        if (c.chartThere) fs::permissions(chart(), c.chartMode);
        struct stat st {};
        const bool hadChart = ::stat(chart().c_str(), &st) == 0;
        const ino_t inode = st.st_ino;
        fs::permissions(data(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
        const auto before = testkit::treeListing(root());
        Launch l = launch();
        l.unprivileged = true;
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        if (c.exitCode == 0) {
            const std::string written = testkit::readFile(chart());
            EXPECT_EQ(written.rfind("@CLS@", 0), 0u);
            EXPECT_EQ(written.find("pppppppp"), std::string::npos);
            EXPECT_EQ(written.substr(written.size() - 7), "\xA7@X07\r\n") << "cut to the new chart's length";
            struct stat now {};
            ASSERT_EQ(::stat(chart().c_str(), &now), 0);
            EXPECT_TRUE(hadChart && now.st_ino == inode) << "the same file, written in place";
        } else {
            EXPECT_EQ(changedFiles(before, testkit::treeListing(root())), "");
        }
        EXPECT_TRUE(portRestored(trace()));
        fs::permissions(data(), fs::perms::all);
    }
}

// ---------------------------------------------------------------------------
// What the chart's name is, how long it is, and what the run leaves there.

// A host program by name, from PATH or the system directories; "" when the
// machine has none.
std::string hostTool(const std::string& name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream in(dirs);
    for (std::string dir; std::getline(in, dir, ':');) {
        const std::string path = dir + "/" + name;
        if (!dir.empty() && ::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The names in a directory, sorted.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(dir)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

// A complete chart: it ends with the footer's last line.
bool completeChart(const std::string& text) {
    return text.rfind("@CLS@", 0) == 0 && text.size() > 7 && text.substr(text.size() - 7) == "\xA7@X07\r\n";
}

// A file, created where it is not there yet, locked as a live run locks its
// temporary file (an open file description's lock) while this object lives.
class LockedFile {
public:
    explicit LockedFile(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd_, 0) << path;
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
    }
    ~LockedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

private:
    int fd_ = -1;
};

// A process number no process has: that of a child that has ended.
pid_t goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A loop device over a file of the test's own, detached at the end; empty
// where the machine gives none (not root, no loop driver).
class LoopDevice {
public:
    explicit LoopDevice(const fs::path& backing) {
        const std::string losetup = hostTool("losetup");
        if (::geteuid() != 0 || losetup.empty()) return;
        testkit::RunResult r = testkit::run(losetup, {"--find", "--show", backing.string()});
        if (r.exitCode == 0 && r.out.rfind("/dev/", 0) == 0) device_ = r.out.substr(0, r.out.find('\n'));
        losetup_ = losetup;
    }
    ~LoopDevice() {
        if (!device_.empty()) testkit::run(losetup_, {"-d", device_});
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& device() const { return device_; }

private:
    std::string device_, losetup_;
};

// The chart's name decides nothing; what the file is decides: a regular file
// reached through /proc or /dev is replaced like any other (under a file size
// limit the old chart survives whole), a character device or a pipe behind
// /dev/stdout is written directly, a regular file behind /dev/stdout is
// replaced, and a directory or block device (or a link to one) is refused
// with 5, untouched.
TEST_F(HostileProcess, ChartTargetIsTakenForWhatItIs) {
    const std::string keep = std::string(1700, 'k');
    const fs::path keepChart = data() / "keep.pcb";
    fs::create_directories(data() / "ADIR");
    fs::create_symlink(data() / "ADIR", data() / "dir.lnk");
    const fs::path backing = dir.write("block.img", std::string(65536, 'b'));
    LoopDevice loop(backing);
    struct stat loopSt{};
    const bool haveBlock = !loop.device().empty() && ::stat(loop.device().c_str(), &loopSt) == 0 &&
                           ::mknod((data() / "block.pcb").c_str(), S_IFBLK | 0666, loopSt.st_rdev) == 0;
    if (haveBlock) fs::create_symlink(loop.device(), data() / "blk.lnk");
    const fs::path redirected = root() / "redirected.pcb";
    struct Case {
        const char* name;
        std::string chartArg;
        bool needsBlock;
        rlim_t fileSizeLimit;
        int stdoutToFile;  // standard output a regular file, redirected.pcb: 1, or 2 with the file deleted
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"regular file through /proc/self/cwd", "/proc/self/cwd/TOLVEN/DATA/keep.pcb", false, 512, 0, 101},
        {"regular file through /dev/..", "/dev/.." + keepChart.string(), false, 512, 0, 101},
        {"directory", (data() / "ADIR").string(), false, RLIM_INFINITY, 0, 5},
        {"link to a directory", (data() / "dir.lnk").string(), false, RLIM_INFINITY, 0, 5},
        {"block device", (data() / "block.pcb").string(), true, RLIM_INFINITY, 0, 5},
        {"link to a block device", (data() / "blk.lnk").string(), true, RLIM_INFINITY, 0, 5},
        {"character device", "/dev/null", false, RLIM_INFINITY, 0, 0},
        {"/dev/stdout naming a pipe", "/dev/stdout", false, RLIM_INFINITY, 0, 0},
        {"/proc/self/fd/1 naming a pipe", "/proc/self/fd/1", false, RLIM_INFINITY, 0, 0},
        {"/dev/stdout naming a regular file", "/dev/stdout", false, RLIM_INFINITY, 1, 0},
        {"/dev/stdout naming a deleted file", "/dev/stdout", false, RLIM_INFINITY, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsBlock && !haveBlock) {
            std::printf("row not run: %s (no loop device for a block device; needs root)\n", c.name);
            continue;
        }
        dir.write("TOLVEN/DATA/keep.pcb", keep);
        dir.write("redirected.pcb", "earlier output\n");
        const auto before = testkit::treeListing(data());
        Launch l = launch({"3", c.chartArg});
        l.fileSizeLimit = c.fileSizeLimit;
        if (c.stdoutToFile != 0) {
            const std::string path = redirected.string();
            const bool deleted = c.stdoutToFile == 2;
            l.inChild = [path, deleted] {
                int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
                ::dup2(fd, 1);
                if (deleted) ::unlink(path.c_str());
            };
        }
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        if (c.exitCode != 0) {
            EXPECT_EQ(changedFiles(before, testkit::treeListing(data())), "");
            EXPECT_TRUE(testkit::readFile(keepChart) == keep) << "the old chart lost";
            if (c.exitCode == 5) {
                EXPECT_NE(o.err.find("Runtime error 5 at create"), std::string::npos) << o.err;
            }
            if (c.needsBlock) {
                EXPECT_TRUE(o.err.ends_with(": a block device (exit 5)\n")) << o.err;
            }
        } else if (c.stdoutToFile == 2) {
            // Written in place into the deleted file; no name is made for it.
            EXPECT_FALSE(fs::exists(redirected));
            EXPECT_EQ(changedFiles(before, testkit::treeListing(data())), "");
            std::vector<std::string> made = names(root());
            EXPECT_EQ(std::count_if(made.begin(), made.end(),
                                    [](const std::string& n) { return n.find("deleted") != std::string::npos; }),
                      0);
        } else if (c.stdoutToFile == 1) {
            // The file is replaced by the chart alone; standard output being
            // the chart's own file, the console text went nowhere.
            EXPECT_TRUE(completeChart(testkit::readFile(redirected))) << testkit::readFile(redirected).size() << " bytes";
        } else if (c.chartArg != "/dev/null") {
            EXPECT_NE(o.out.find("@CLS@"), std::string::npos);
            EXPECT_NE(o.out.find("\xA7@X07\r\n"), std::string::npos);
        }
        EXPECT_TRUE(portRestored(trace())) << trace();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (haveBlock) {
        EXPECT_TRUE(fs::is_block_file(data() / "block.pcb"));
        EXPECT_TRUE(testkit::readFile(backing) == std::string(65536, 'b')) << "the device was written";
        fs::remove(data() / "block.pcb");
    }
}

// Every name the file system takes works as the chart's: base names up to
// 255 bytes (the temporary name beside them is cut to fit), paths up to the
// host's limit (names are made by the directory's descriptor, so no name
// built there can outgrow a buffer), for the chart and the viewer's outputs
// alike. A path past the host's limit is "path not found" with nothing
// made; no file the run did not make is touched, in the working directory
// either.
TEST_F(HostileProcess, ChartNamesOfEveryLengthTheHostTakes) {
    // Near PATH_MAX: directories of 200 bytes down to a chart path of 4085.
    fs::path deep = root();
    while (deep.string().size() + 1 + 200 + 1 + 10 < 4085) deep /= std::string(200, 'd');
    deep /= std::string(4085 - deep.string().size() - 1 - 1 - 10, 'e');
    fs::create_directories(deep);
    const std::string nearLimit = (deep / "talrow.pcb").string();
    ASSERT_EQ(nearLimit.size(), 4085u);
    const std::string pastLimit = (deep / std::string(20, 'x')).string() + "/talrow.pcb";
    // Names the tail of a too long temporary name would have reached.
    for (const char* decoy : {"tmp", "mp", "p", ".tmp"}) dir.write(decoy, "not the program's");
    const auto decoys = testkit::treeListing(root() / "TOLVEN/CAP");
    struct Case {
        std::string name;
        std::string chartArg;
        int exitCode;
    };
    std::vector<Case> cases;
    for (std::size_t length : {200u, 222u, 223u, 228u, 240u, 255u})
        cases.push_back({"base name of " + std::to_string(length) + " bytes",
                         (data() / (std::string(length - 4, 'n') + ".pcb")).string(), 0});
    cases.push_back({"path of 4085 bytes", nearLimit, 0});
    cases.push_back({"path past the host's limit", pastLimit, 3});
    cases.push_back({"base name of 256 bytes", (data() / std::string(256, 'n')).string(), 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chartDir = fs::path(c.chartArg).parent_path();
        const std::vector<std::string> namesBefore = fs::exists(chartDir) ? names(chartDir) : std::vector<std::string>{};
        const Outcome o = runToEnd(launch({"3", c.chartArg}));
        EXPECT_EQ(o.exitCode, c.exitCode) << describe(o);
        if (c.exitCode == 0) {
            EXPECT_TRUE(completeChart(testkit::readFile(c.chartArg)));
            std::vector<std::string> expected = namesBefore;
            expected.push_back(fs::path(c.chartArg).filename().string());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names(chartDir), expected) << "nothing beside the chart";

            // The viewer's outputs take the same names.
            const std::string art = c.chartArg.substr(0, c.chartArg.size() - 3) + "ans";
            const testkit::RunResult viewed = testkit::run(
                std::string(TALLYROW_BUILD_DIR) + "/viewer/tallyrow-view", {c.chartArg, "--ans", art, "--title", "T"});
            EXPECT_EQ(viewed.exitCode, 0) << viewed.err;
            EXPECT_NE(testkit::readFile(art).find("SAUCE00"), std::string::npos);
            expected.push_back(fs::path(art).filename().string());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names(chartDir), expected);
            fs::remove(art);
            fs::remove(c.chartArg);
        } else {
            EXPECT_NE(o.err.find("Runtime error 3 at create"), std::string::npos) << o.err;
            if (fs::exists(chartDir)) {
                EXPECT_EQ(names(chartDir), namesBefore);
            }
        }
        for (const char* decoy : {"tmp", "mp", "p", ".tmp"})
            EXPECT_EQ(testkit::readFile(root() / decoy), "not the program's") << decoy;
    }
    EXPECT_EQ(testkit::readFile(chart()), previousChart);
    EXPECT_EQ(changedFiles(decoys, testkit::treeListing(root() / "TOLVEN/CAP")), "");
}

// The host calls of the chart's end come in the order that makes the exit
// status true and a success durable: the new file flushed, linked under its
// temporary name, closed (a failed close is still a failure with the old
// chart in place), renamed over the chart, and the directory flushed.
TEST_F(HostileProcess, ChartIsFlushedClosedRenamedAndItsDirectoryFlushed) {
    const std::string strace = hostTool("strace");
    if (strace.empty()) GTEST_SKIP() << "no strace";
    const fs::path log = traceDir.path() / "strace.txt";
    Launch l = launch();
    l.program = strace;
    l.args = {"-f", "-y", "-o", log.string(), "-e", "trace=fsync,fdatasync,close,linkat,rename,renameat,renameat2",
              testkit::tallyrowBinary(), "3"};
    const Outcome o = runToEnd(l);
    ASSERT_EQ(o.exitCode, 0) << describe(o);
    ASSERT_TRUE(completeChart(testkit::readFile(chart())));
    const std::string dataDir = data().string();
    // The descriptor numbers of the new file and of the directory, from the
    // link that names the new file.
    const std::vector<std::string> calls = lines(testkit::readFile(log));
    auto find = [&](const std::string& prefix, const std::string& containing, std::size_t from) {
        for (std::size_t i = from; i < calls.size(); ++i) {
            const std::size_t at = calls[i].find(prefix);
            if (at != std::string::npos && calls[i].find(containing, at) != std::string::npos) return i;
        }
        return calls.size();
    };
    const std::size_t link = find("linkat(", ".talrow.pcb.", 0);
    ASSERT_LT(link, calls.size()) << testkit::readFile(log);
    const std::string linkLine = calls[link].substr(calls[link].find("linkat("));
    const std::string fileFd = linkLine.substr(7, linkLine.find('<') - 7);
    const std::size_t fsyncFile = find("fsync(" + fileFd + "<", dataDir, 0);
    const std::size_t close = find("close(" + fileFd + "<", dataDir, link);
    const std::size_t rename = find("rename", "\"talrow.pcb\")", link);
    const std::size_t fsyncDir = find("fsync(", "<" + dataDir + ">)", rename);
    EXPECT_LT(fsyncFile, link) << "flushed before it has a name";
    EXPECT_LT(link, close);
    EXPECT_LT(close, rename) << "closed before the rename";
    EXPECT_LT(rename, fsyncDir) << "the directory flushed after the rename";
    EXPECT_LT(fsyncDir, calls.size()) << testkit::readFile(log);
}

// The exit status says what the directory holds: a failed close of the new
// chart (before the rename) is 101 with the previous chart in place and no
// file left; a failed flush of the directory (after the rename) is 101 too,
// the new chart in place. strace makes the one call fail.
TEST_F(HostileProcess, FailuresAtTheChartsEndSayWhatTheDirectoryHolds) {
    const std::string strace = hostTool("strace");
    if (strace.empty()) GTEST_SKIP() << "no strace";
    const fs::path log = traceDir.path() / "strace.txt";
    Launch traced = launch();
    traced.program = strace;
    traced.args = {"-f", "-y", "-o", log.string(), "-e", "trace=close,fsync", testkit::tallyrowBinary(), "3"};
    ASSERT_EQ(runToEnd(traced).exitCode, 0);
    // Which close and which fsync of the run are the chart's and its directory's.
    const std::string dataDir = data().string();
    unsigned closes = 0, fsyncs = 0, chartClose = 0, dirFsync = 0;
    for (const std::string& line : lines(testkit::readFile(log))) {
        const bool inData = line.find("<" + dataDir + "/") != std::string::npos;
        const bool chartFile = inData && (line.find("/#") != std::string::npos || line.find("/.talrow.pcb.") != std::string::npos);
        if (line.find(" close(") != std::string::npos) {
            ++closes;
            if (chartFile && chartClose == 0) chartClose = closes;
        }
        if (line.find(" fsync(") != std::string::npos) {
            ++fsyncs;
            if (line.find("<" + dataDir + ">)") != std::string::npos) dirFsync = fsyncs;
        }
    }
    ASSERT_GT(chartClose, 0u) << testkit::readFile(log);
    ASSERT_GT(dirFsync, 0u) << testkit::readFile(log);
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    const auto before = testkit::treeListing(data());
    struct Case {
        const char* name;
        std::string inject;
        bool newChart;
    };
    const std::vector<Case> cases = {
        {"the new chart's close fails", "inject=close:error=EIO:when=" + std::to_string(chartClose), false},
        {"the directory's flush fails", "inject=fsync:error=EIO:when=" + std::to_string(dirFsync), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch l = launch();
        l.program = strace;
        l.args = {"-f", "-o", "/dev/null", "-e", "trace=close,fsync", "-e", c.inject, testkit::tallyrowBinary(), "3"};
        const Outcome o = runToEnd(l);
        EXPECT_EQ(o.exitCode, 101) << describe(o);
        EXPECT_NE(o.err.find("Runtime error 101 at close chart file"), std::string::npos) << o.err;
        // The failure line says which of the two it is.
        const std::string inPlace = ": the new chart is in place but its folder could not be flushed: Input/output error";
        EXPECT_EQ(o.err.find(inPlace + " (exit 101)\n") != std::string::npos, c.newChart) << o.err;
        const auto after = testkit::treeListing(data());
        if (c.newChart) {
            EXPECT_TRUE(completeChart(testkit::readFile(chart())));
            EXPECT_EQ(changedFiles(before, after), "changed talrow.pcb; ");
        } else {
            EXPECT_EQ(changedFiles(before, after), "");
        }
        EXPECT_TRUE(portRestored(trace())) << trace();
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }
}

// A run killed by SIGKILL between giving the new chart its temporary name
// and the rename leaves that file (nothing can remove it then); the next run
// of the same chart removes it, and only what it can be sure of: its own
// naming, the same chart, a regular file whose lock no run holds (whatever
// process number its name holds). A live run's file, the one that holds
// its lock, other charts' and other names stay.
TEST_F(HostileProcess, NextRunRemovesWhatKilledRunsLeft) {
    const std::string gone = std::to_string(goneProcess());
    const std::string alive = std::to_string(::getpid());
    // A run killed and not yet collected by its parent is gone too.
    const pid_t zombie = ::fork();
    if (zombie == 0) ::_exit(0);
    const std::string hex = "0123456789abcdef";
    const std::vector<std::string> removed = {
        ".talrow.pcb." + gone + "." + hex + ".tmp",
        ".talrow.pcb." + std::to_string(zombie) + ".fedcba9876543210.tmp",
        ".talrow.pcb." + alive + ".00000000deadbeef.tmp",  // its number now another process's
    };
    const std::string live = ".talrow.pcb." + gone + ".0000000000000001.tmp";  // a run elsewhere, locked
    const LockedFile liveRun(data() / live);
    const std::vector<std::string> kept = {
        live,
        ".other.pcb." + gone + "." + hex + ".tmp",         // another chart's
        ".talrow.pcb." + gone + ".0123456789ABCDEF.tmp",   // not the program's naming
        ".talrow.pcb." + gone + "." + hex + ".tmp.keep",   // nor this
        ".talrow.pcb." + gone + ".123.tmp",                // nor this
        "talrow.pcb." + gone + "." + hex + ".tmp",         // nor this
    };
    for (const std::string& name : removed) dir.write("TOLVEN/DATA/" + name, "left by a killed run");
    for (const std::string& name : kept) dir.write("TOLVEN/DATA/" + name, "someone else's");
    fs::create_directory(data() / (".talrow.pcb." + gone + ".fedcba9876543210.tmp"));  // a directory
    const auto isZombie = [zombie] {
        return testkit::readFile("/proc/" + std::to_string(zombie) + "/stat").find(") Z") != std::string::npos;
    };
    for (int i = 0; i < 500 && !isZombie(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(isZombie()) << "the child " << zombie << " never became a zombie";
    const Outcome o = runToEnd(launch());
    ::waitpid(zombie, nullptr, 0);
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_TRUE(completeChart(testkit::readFile(chart())));
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(data() / name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(testkit::readFile(data() / name), "someone else's") << name;
    EXPECT_TRUE(fs::is_directory(data() / (".talrow.pcb." + gone + ".fedcba9876543210.tmp")));
    for (const std::string& name : kept) fs::remove(data() / name);
    fs::remove(data() / (".talrow.pcb." + gone + ".fedcba9876543210.tmp"));

    // The real window: SIGKILL at the rename (strace delivers it there).
    const std::string strace = hostTool("strace");
    if (strace.empty()) GTEST_SKIP() << "no strace: the kill at the rename is not tried";
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    Launch l = launch();
    l.program = strace;
    l.args = {"-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
              "inject=rename,renameat,renameat2:signal=SIGKILL", testkit::tallyrowBinary(), "3"};
    const Outcome killed = runToEnd(l);
    EXPECT_NE(killed.exitCode, 0) << describe(killed);
    EXPECT_EQ(testkit::readFile(chart()), previousChart);
    const std::vector<std::string> left = names(data());
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.rfind(".talrow.pcb.", 0) == 0; }),
              1)
        << "the killed run left its temporary file";
    const Outcome next = runToEnd(launch());
    EXPECT_EQ(next.exitCode, 0) << describe(next);
    EXPECT_TRUE(completeChart(testkit::readFile(chart())));
    EXPECT_EQ(names(data()), (std::vector<std::string>{"TOLDOOR.3", "USERS.DAT", "bbs1.dat", "bbs2.dat",
                                                       "talrow.pcb"}));
}

// A directory the run may write and enter but not list: the chart is still
// replaced (the directory flushed by syncing its file system), nothing left.
TEST_F(HostileProcess, ChartInADirectoryThatMayNotBeListed) {
    testkit::handOverTree(root());
    testkit::handOverTree(traceDir.path());
    fs::permissions(data(), fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
    Launch l = launch();
    l.unprivileged = true;
    const Outcome o = runToEnd(l);
    fs::permissions(data(), fs::perms::all);
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_TRUE(completeChart(testkit::readFile(chart())));
    EXPECT_EQ(names(data()), (std::vector<std::string>{"TOLDOOR.3", "USERS.DAT", "bbs1.dat", "bbs2.dat",
                                                       "talrow.pcb"}));
}

// Under any umask, a chart (and a capture file) the run creates may be
// written by its owner, so the next run replaces it; a chart that exists
// keeps its mode.
TEST_F(HostileProcess, FilesTheRunCreatesStayWritableUnderAnyUmask) {
    for (mode_t mask : {0222, 0277, 0777}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mask));
        SCOPED_TRACE(std::string("umask ") + octal);
        fs::remove(chart());
        fs::remove(root() / "TOLVEN/CAP/TOLCAP.3");
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            Launch l = launch();
            l.inChild = [mask] { ::umask(mask); };
            const Outcome o = runToEnd(l);
            EXPECT_EQ(o.exitCode, 0) << describe(o);
            for (const fs::path& made : {chart(), root() / "TOLVEN/CAP/TOLCAP.3"}) {
                struct stat st{};
                ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
                EXPECT_EQ(st.st_mode & (S_IRUSR | S_IWUSR), static_cast<mode_t>(S_IRUSR | S_IWUSR)) << made;
                EXPECT_EQ(st.st_mode & ~mask & 0077, st.st_mode & 0077) << "no more than the umask lets through";
            }
        }
    }
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    fs::permissions(chart(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Launch l = launch();
    l.inChild = [] { ::umask(0777); };
    EXPECT_EQ(runToEnd(l).exitCode, 0);
    EXPECT_EQ(fs::status(chart()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A chart the user may write but not rename over (another user's chart in a
// sticky shared directory) is written in place from the start, as in a
// directory that takes no new file: exit 0, the same file, its owner kept.
TEST_F(HostileProcess, ChartThatMayNotBeRenamedOverIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the chart must belong to another user than the run";
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart + std::string(4000, 'p'));
    testkit::handOverTree(root());
    testkit::handOverTree(traceDir.path());
    ASSERT_EQ(::chown(data().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(data().c_str(), 01777), 0);
    ASSERT_EQ(::chown(chart().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(chart().c_str(), 0666), 0);
    struct stat old{};
    ASSERT_EQ(::stat(chart().c_str(), &old), 0);
    Launch l = launch();
    l.unprivileged = true;
    const Outcome o = runToEnd(l);
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    const std::string written = testkit::readFile(chart());
    EXPECT_TRUE(completeChart(written)) << "cut to the new chart's length";
    struct stat now{};
    ASSERT_EQ(::stat(chart().c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino) << "the same file, written in place";
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_EQ(now.st_mode & 07777, 0666u);
    EXPECT_EQ(names(data()), (std::vector<std::string>{"TOLDOOR.3", "USERS.DAT", "bbs1.dat", "bbs2.dat",
                                                       "talrow.pcb"}));
    EXPECT_TRUE(portRestored(trace()));
    ::chmod(data().c_str(), 0755);
}

// Root may rename over any file in a sticky directory: another user's chart
// in another user's sticky directory is replaced by a new file (a new inode),
// not written in place.
TEST_F(HostileProcess, RootReplacesAnotherUsersChartInAStickyDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the chart and its directory must belong to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t account = nobody->pw_uid;
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    ASSERT_EQ(::chown(data().c_str(), account, 0), 0);
    ASSERT_EQ(::chmod(data().c_str(), 01777), 0);
    ASSERT_EQ(::chown(chart().c_str(), account, 0), 0);
    struct stat old{};
    ASSERT_EQ(::stat(chart().c_str(), &old), 0);
    const Outcome o = runToEnd(launch());
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_TRUE(completeChart(testkit::readFile(chart())));
    struct stat now{};
    ASSERT_EQ(::stat(chart().c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "written in place, not replaced";
    EXPECT_EQ(names(data()), (std::vector<std::string>{"TOLDOOR.3", "USERS.DAT", "bbs1.dat", "bbs2.dat",
                                                       "talrow.pcb"}));
    ::chmod(data().c_str(), 0755);
}

// On a file system without unnamed files (a FAT image), the new chart is a
// named temporary file from the start: names of every length still work, a
// caught signal removes it, and what SIGKILL leaves the next run removes.
TEST_F(HostileProcess, ChartOnAFileSystemWithoutUnnamedFiles) {
    const std::string mkfs = hostTool("mkfs.vfat"), mount = hostTool("mount"), umount = hostTool("umount");
    if (::geteuid() != 0 || mkfs.empty() || mount.empty() || umount.empty())
        GTEST_SKIP() << "needs root, mkfs.vfat (dosfstools) and mount for a FAT image";
    const fs::path image = root() / "fat.img";
    const fs::path mnt = root() / "fat";
    fs::create_directories(mnt);
    { std::ofstream(image).close(); }
    fs::resize_file(image, 16u << 20);
    ASSERT_EQ(testkit::run(mkfs, {image.string()}).exitCode, 0);
    if (testkit::run(mount, {"-o", "loop", image.string(), mnt.string()}).exitCode != 0)
        GTEST_SKIP() << "the image cannot be mounted here";
    struct Unmount {
        std::string umount, mnt;
        ~Unmount() { testkit::run(umount, {mnt}); }
    } unmount{umount, mnt.string()};

    for (std::size_t length : {10u, 200u, 240u, 255u}) {
        SCOPED_TRACE("base name of " + std::to_string(length));
        const fs::path target = mnt / (std::string(length - 4, 'f') + ".pcb");
        const Outcome o = runToEnd(launch({"3", target.string()}));
        EXPECT_EQ(o.exitCode, 0) << describe(o);
        EXPECT_TRUE(completeChart(testkit::readFile(target)));
        EXPECT_EQ(names(mnt), std::vector<std::string>{target.filename().string()});
        fs::remove(target);
    }

    const fs::path target = mnt / "talrow.pcb";
    std::ofstream(target, std::ios::binary) << previousChart;
    const unsigned create = chartCreateCall();
    for (int signo : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signo);
        Launch l = launch({"3", target.string()});
        l.env["TALLYROW_FAIL_CALL"] = std::to_string(create + 1) + ":hold";
        Running running(l);
        ASSERT_TRUE(running.waitUntilHeld());
        EXPECT_EQ(names(mnt).size(), 2u) << "the chart and its temporary file";
        running.send(signo);
        EXPECT_EQ(running.finish().signal, signo);
        EXPECT_EQ(testkit::readFile(target), previousChart);
        EXPECT_EQ(names(mnt).size(), signo == SIGKILL ? 2u : 1u);
    }
    const Outcome next = runToEnd(launch({"3", target.string()}));
    EXPECT_EQ(next.exitCode, 0) << describe(next);
    EXPECT_TRUE(completeChart(testkit::readFile(target)));
    EXPECT_EQ(names(mnt), std::vector<std::string>{"talrow.pcb"}) << "the killed run's file removed";
}

// A success survives a power cut: on an ext4 image, the file system shut
// down without flushing its journal (as a power cut leaves it) right after
// an exit 0 still holds the new chart when mounted again.
TEST_F(HostileProcess, SuccessSurvivesAPowerCut) {
    const std::string mkfs = hostTool("mkfs.ext4"), mount = hostTool("mount"), umount = hostTool("umount");
    if (::geteuid() != 0 || mkfs.empty() || mount.empty() || umount.empty())
        GTEST_SKIP() << "needs root, mkfs.ext4 and mount for an ext4 image";
    const fs::path image = root() / "ext4.img";
    const fs::path mnt = root() / "mnt";
    fs::create_directories(mnt);
    { std::ofstream(image).close(); }
    fs::resize_file(image, 32u << 20);
    ASSERT_EQ(testkit::run(mkfs, {"-q", "-F", image.string()}).exitCode, 0);
    if (testkit::run(mount, {"-o", "loop", image.string(), mnt.string()}).exitCode != 0)
        GTEST_SKIP() << "the image cannot be mounted here";
    // Unmounted however the test ends (a failed umount of an unmounted
    // directory changes nothing).
    struct Unmount {
        std::string umount, mnt;
        ~Unmount() { testkit::run(umount, {mnt}); }
    } unmount{umount, mnt.string()};
    const fs::path onDisk = mnt / "talrow.pcb";
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        if (trial > 0 && testkit::run(mount, {"-o", "loop", image.string(), mnt.string()}).exitCode != 0) {
            ADD_FAILURE() << "mounted again";
            break;
        }
        {
            std::ofstream(onDisk, std::ios::binary | std::ios::trunc) << previousChart;
        }
        ::sync();
        const Outcome o = runToEnd(launch({"3", onDisk.string()}));
        EXPECT_EQ(o.exitCode, 0) << describe(o);
        {
            // EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH.
            int fd = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
            std::uint32_t flags = 2;
            const bool shut = fd >= 0 && ::ioctl(fd, _IOR('X', 125, std::uint32_t), &flags) == 0;
            if (fd >= 0) ::close(fd);
            testkit::run(umount, {mnt.string()});
            if (!shut) GTEST_SKIP() << "the kernel cannot shut the file system down";
        }
        ASSERT_EQ(testkit::run(mount, {"-o", "loop", image.string(), mnt.string()}).exitCode, 0);
        EXPECT_TRUE(completeChart(testkit::readFile(onDisk))) << "the chart came back as " << testkit::readFile(onDisk);
        testkit::run(umount, {mnt.string()});
    }
}

// ---------------------------------------------------------------------------
// Control bytes in messages.

// ESC, BEL, CR and NUL from the chart argument or the data path reach the
// console and the stop line as their CP437 glyphs; a NUL does not cut the
// line short.
TEST_F(HostileProcess, ControlBytesInMessagesAreShownAsGlyphs) {
    const Outcome named = runToEnd(launch({"3", "x\x1b[2J\a\r.pcb"}));
    EXPECT_EQ(named.exitCode, 0) << describe(named);
    EXPECT_EQ(named.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(named.out.find('\a'), std::string::npos);
    EXPECT_NE(named.out.find("Trying To Create x\u2190[2J\u2022\u266a.pcb ...done!"), std::string::npos) << named.out;

    testkit::BbsConfigBuilder()
        .dataPath(std::string("C:\\TOLVEN\\D\x1b[31m\a") + '\0' + "ATA")
        .capturePath("C:\\TOLVEN\\CAP")
        .comDriver(2).comPort(1).comBaudRate(2400).comParity('N').comDataBits(8).comStopBits(1)
        .writeTo(root() / "TOLVEN" / "CONFIG.3");
    const Outcome stopped = runToEnd(launch({"3", "QUICK"}));
    EXPECT_NE(stopped.exitCode, 0);
    EXPECT_EQ(stopped.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(stopped.err.find('\a'), std::string::npos);
    EXPECT_EQ(stopped.err.find('\0'), std::string::npos);
    EXPECT_NE(stopped.err.find("D\u2190[31m\u2022 ATA\\"), std::string::npos) << stopped.err;
}

}  // namespace
