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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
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
        {SIGIO, "IO"},     {SIGPWR, "PWR"},       {SIGSYS, "SYS"},     {SIGTRAP, "TRAP"},  {SIGRTMIN + 3, "RTMIN+3"},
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
// console flush; TERM still ends it, with the port restored.
TEST_F(HostileProcess, TermEndsARunWaitingOnAFullStdoutPipe) {
    Launch l = launch();
    l.output = Output::fullPipe;
    Running running(l);
    // Waits until the kernel shows the run blocked in a write to fd 1.
    const bool blocked = running.waitUntil([&] {
        const testkit::BlockedCall call = testkit::blockedCall(running.pid());
        return call.number == SYS_write && call.firstArgument == 1;
    });
    ASSERT_TRUE(blocked) << "the run never blocked writing to its standard output";
    running.send(SIGTERM);
    const Outcome o = running.finish();
    EXPECT_FALSE(o.timedOut) << "the handler waited on the pipe";
    EXPECT_EQ(o.signal, SIGTERM) << describe(o);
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
