// tallyrow-door run as the boards run it: on standard I/O (pipes and a
// pseudo-terminal) and on a socket handed over with DOOR32.SYS, with each
// way a visit ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "board_drop_files.h"
#include "live/door_options.h"
#include "support/docs_tables.h"
#include "support/launcher.h"
#include "support/subprocess.h"
#include "support/synchronet_user_builder.h"
#include "support/temp_dir.h"

namespace {

using livetest::Visitor;
using namespace std::string_literals;

struct DoorDir {
    testkit::TempDir dir;
    DoorDir() { dir.write("door.conf", "# the test's own lists\nlist Uploaders=--by up-bytes --top 10\nlist Callers=--by calls\n"); }
    std::string drop(const std::string& name, const std::string& bytes) const { return dir.write(name, bytes).string(); }
    testkit::Launch launch(std::vector<std::string> args) const {
        testkit::Launch l;
        l.program = TALLYROW_DOOR_BINARY;
        l.args = std::move(args);
        l.env = {{"TALLYROW_DOOR_CONFIG", dir.str() + "/door.conf"}};
        return l;
    }
};

bool everyLineEndIsCrLf(const std::string& bytes) {
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        if (at == 0 || bytes[at - 1] != '\r') return false;
    }
    return true;
}

TEST(DoorVisit, AVisitOnStandardIoEndsOnQOrTheEndOfInputWithTheTerminalReset) {
    DoorDir d;
    const std::string drop = d.drop("DOOR32.SYS", livetest::synchronetDoor32(Visitor{}));
    struct Case {
        const char* what;
        std::string input;
        int status;
    } cases[] = {
        {"q", "xq", live::exitQuit},
        {"Q after other keys", "x\r \r\nQ", live::exitQuit},
        {"the end of input", "x\r", live::exitHungUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Launch l = d.launch({drop});
        l.input = c.input.empty() ? std::string() : c.input;
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, c.status) << testkit::describe(o);
        EXPECT_EQ(o.err, "");
        EXPECT_NE(o.out.find("Uploaders"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("Callers"), std::string::npos) << o.out;
        // Attributes reset and the cursor on a fresh line, last.
        EXPECT_TRUE(o.out.ends_with("\x1b[0m\r\n")) << o.out;
        EXPECT_TRUE(everyLineEndIsCrLf(o.out));
    }
}

TEST(DoorVisit, AnAsciiCallerGetsNoEscapeByte) {
    DoorDir d;
    Visitor plain;
    plain.ansi = false;
    for (const std::string& drop : {d.drop("DOOR32.SYS", livetest::enigmaDoor32(plain)),
                                    d.drop("DOOR.SYS", livetest::synchronetDoorSys(plain)),
                                    d.drop("chain.txt", livetest::wwivChain(plain))}) {
        SCOPED_TRACE(drop);
        testkit::Launch l = d.launch({drop});
        l.input = "q";
        // TERM says otherwise: the drop file's emulation counts.
        l.env["TERM"] = "xterm-256color";
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, live::exitQuit) << testkit::describe(o);
        EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("Uploaders"), std::string::npos) << o.out;
        EXPECT_TRUE(o.out.ends_with("\r\n"));
    }
}

// A FIFO in a drop file's place, which an open for reading would wait on.
std::string fifo(const DoorDir& d, const std::string& name) {
    const std::string path = d.dir.write(name, "").string();
    ::unlink(path.c_str());
    ::mkfifo(path.c_str(), 0600);
    return path;
}

TEST(DoorVisit, ADropFileThatDoesNotParseLeavesTheCallersTerminalAlone) {
    DoorDir d;
    struct Case {
        const char* what;
        std::string path;
        int status;
        std::string error;
    } cases[] = {
        {"damaged", d.drop("bad/DOOR32.SYS", "2\r\n-1\r\n"), live::exitDropFile,
         "DOOR32.SYS: DOOR32.SYS has 2 lines, at least 11 expected (exit 84)"},
        {"unknown", d.drop("notes.txt", "hello\n"), live::exitDropFile, "is none of DOOR32.SYS"},
        {"missing", d.dir.str() + "/nowhere/DOOR32.SYS", live::exitNoDropFile, "(exit 85)"},
        {"a FIFO", fifo(d, "fifo/DOOR32.SYS"), live::exitDropFile, "is a FIFO, not a drop file (exit 84)"},
        {"an empty node directory", d.dir.write("empty/readme", "x").parent_path().string(), live::exitNoDropFile,
         "no DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT in this directory (exit 85)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Launch l = d.launch({c.path});
        l.input = "q";
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, c.status) << testkit::describe(o);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(o.err.starts_with("tallyrow-door: ")) << o.err;
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // The drop file is read, never written.
    const std::string drop = d.drop("node1/DOOR32.SYS", livetest::enigmaDoor32(Visitor{}));
    ::chmod(drop.c_str(), 0444);
    testkit::Launch l = d.launch({d.dir.str() + "/node1"});
    l.input = "q";
    const testkit::Outcome o = testkit::runToEnd(l);
    EXPECT_EQ(o.exitCode, live::exitQuit) << testkit::describe(o);
    EXPECT_EQ(testkit::readFile(drop), livetest::enigmaDoor32(Visitor{}));
}

// A door that stops before reading what the caller typed ahead (more than a
// pipe holds) ends with its own status; the caller's side sees a closed line.
TEST(DoorVisit, ADoorThatStopsUnreadLeavesTheCallersTypingUnread) {
    DoorDir d;
    testkit::Launch l = d.launch({d.dir.str() + "/nowhere/DOOR32.SYS"});
    l.input = std::string(1 << 20, 'q');
    const testkit::Outcome o = testkit::runToEnd(l);
    EXPECT_EQ(o.exitCode, live::exitNoDropFile) << testkit::describe(o);
    EXPECT_NE(o.err.find("(exit 85)"), std::string::npos) << o.err;
}

TEST(DoorVisit, AWrongCommandLineOrConfigurationIsAUsageError) {
    DoorDir d;
    const std::string drop = d.drop("DOOR32.SYS", livetest::enigmaDoor32(Visitor{}));
    d.dir.write("broken.conf", "list Up=--by up-bytes\ncolour red\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "missing DROPFILE"},
        {{drop, drop}, "one DROPFILE only"},
        {{"--idle", "0", drop}, "idle time must be 1 to 86400 seconds"},
        {{"--list", "novalue", drop}, "a list is NAME=ARGS"},
        {{"--frobnicate", drop}, "unrecognized option '--frobnicate'"},
        {{"--config", d.dir.str() + "/broken.conf", drop}, "broken.conf:2: unknown setting 'colour'"},
        {{"--config", d.dir.str() + "/absent.conf", drop}, "absent.conf"},
        {{"--header", d.dir.str() + "/no-art.ans", drop}, "--header " + d.dir.str() + "/no-art.ans: "},
        {{"--row", "{rank} {bogus}", drop}, "--row: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        testkit::Launch l = d.launch(c.args);
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, live::exitUsage) << testkit::describe(o);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
    }
}

// A list of another board's users, framed by the door's own art: the
// header and footer around it, its rows in the door's template, the
// caller found by the drop file's user number in that board's base.
TEST(DoorVisit, ListsOfAnotherBoardWearTheDoorsArt) {
    DoorDir d;
    std::vector<testkit::SynchronetUserBuilder> users;
    const char* names[] = {"SYSOP", "NIGHT OWL", "MOONBEAM", "DARK STAR"};
    for (int i = 0; i < 4; ++i) users.push_back(testkit::SynchronetUserBuilder().alias(names[i]).uploadBytes(1000 * (i + 1)));
    const std::string base = d.dir.write("sbbs/user.tab", testkit::synchronetUserFile(users)).string();
    const std::string header = d.dir.write("art/head.ans", "\x1b[1;33mTHE HALL OF FAME\x1b[0m\r\n").string();
    const std::string footer = d.dir.write("art/foot.pcb", "@X0Asee you next week\r\n").string();
    Visitor v;
    v.userNumber = 2;  // NIGHT OWL
    const std::string drop = d.drop("DOOR32.SYS", livetest::synchronetDoor32(v));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string config;  // "" keeps the test's own
    } cases[] = {
        {"on the command line",
         {"--list", "Up=--board synchronet --users " + base, "--header", header, "--footer", footer, "--row",
          "{rank:>2}. {name:10} {value:>6}", drop},
         ""},
        {"in door.conf",
         {drop},
         "list Up=--board synchronet --users " + base + "\nheader " + header + "\nfooter " + footer +
             "\nrow {rank:>2}. {name:10} {value:>6}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.config.empty()) d.dir.write("door.conf", c.config);
        testkit::Launch l = d.launch(c.args);
        l.input = "1qq";
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, live::exitQuit) << testkit::describe(o);
        EXPECT_EQ(o.err, "");
        const std::size_t top = o.out.find("THE HALL OF FAME");
        const std::size_t first = o.out.find(" 1. DARK STAR   4.000");
        const std::size_t last = o.out.find(" 4. SYSOP       1.000");
        const std::size_t foot = o.out.find("see you next week");
        const std::size_t own = o.out.find("You: 3rd with 2.000 bytes");
        EXPECT_NE(top, std::string::npos) << o.out;
        EXPECT_LT(top, first) << o.out;
        EXPECT_LT(first, last) << o.out;
        EXPECT_NE(last, std::string::npos) << o.out;
        EXPECT_LT(last, foot) << o.out;
        EXPECT_NE(foot, std::string::npos) << o.out;
        EXPECT_NE(own, std::string::npos) << o.out;
    }
}

TEST(DoorVisit, AListThatCannotBeMadeStopsAsTallyrowTopStops) {
    DoorDir d;
    testkit::Launch l = d.launch({d.drop("DOOR32.SYS", livetest::enigmaDoor32(Visitor{}))});
    l.input = "1";  // no TOLVEN: the list's start-up stops the program
    const testkit::Outcome o = testkit::runToEnd(l);
    EXPECT_EQ(o.exitCode, 1) << testkit::describe(o);
    EXPECT_NE(o.err.find("tallyrow-door: TOLVEN is not set"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    // The stop's exit hook still leaves the caller's attributes reset on a fresh line.
    EXPECT_TRUE(o.out.ends_with("\x1b[0m\r\n")) << o.out;
}

TEST(DoorVisit, ASignalThatEndsTheDoorLeavesTheTerminalReset) {
    DoorDir d;
    testkit::Launch l = d.launch({d.drop("DOOR32.SYS", livetest::synchronetDoor32(Visitor{}))});
    l.output = testkit::Output::terminal;
    testkit::Running run(l);
    ASSERT_TRUE(run.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    run.send(SIGTERM);
    const testkit::Outcome o = run.finish();
    EXPECT_EQ(o.signal, SIGTERM) << testkit::describe(o);
    EXPECT_TRUE(o.out.ends_with("\x1b[0m\r\n")) << o.out;
    EXPECT_TRUE(o.echoAfter);
}

// The door on a pseudo-terminal nobody types on: it ends by itself.
TEST(DoorVisit, TheCallersTimeAndTheIdleTimeEndTheVisit) {
    DoorDir d;
    Visitor shortVisit;
    shortVisit.minutesLeft = 0;
    std::string chain = livetest::wwivChain(Visitor{});
    // WWIV's CHAIN.TXT gives seconds: two of them.
    chain.replace(chain.find("   2700.00"), 10, "      2.00");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"time up", {d.drop("chain.txt", chain)}, live::exitTimeUp, "Your time is up: back to the board."},
        {"no time at all", {d.drop("zero/DOOR32.SYS", livetest::enigmaDoor32(shortVisit))}, live::exitTimeUp,
         "Your time is up: back to the board."},
        {"idle", {"--idle", "2", d.drop("idle/DOOR32.SYS", livetest::enigmaDoor32(Visitor{}))}, live::exitIdle,
         "No key for a while: back to the board."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Launch l = d.launch(c.args);
        l.output = testkit::Output::terminal;
        const auto begun = std::chrono::steady_clock::now();
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, c.status) << testkit::describe(o);
        EXPECT_FALSE(o.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
        EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
        EXPECT_TRUE(o.out.ends_with("\x1b[0m\r\n")) << o.out;
        // The terminal is put back as the door found it.
        EXPECT_TRUE(o.echoAfter);
    }
    // The idle warning comes before the end.
    testkit::Launch l = d.launch({"--idle", "2", d.dir.str() + "/idle/DOOR32.SYS"});
    l.output = testkit::Output::terminal;
    const testkit::Outcome o = testkit::runToEnd(l);
    const std::size_t warning = o.out.find("Without a key the door closes in 1 second.");
    EXPECT_NE(warning, std::string::npos) << o.out;
    EXPECT_LT(warning, o.out.find("No key for a while: back to the board."));
}

TEST(DoorVisit, AHangUpEndsTheVisitAtOnce) {
    DoorDir d;
    testkit::Launch l = d.launch({d.drop("DOOR32.SYS", livetest::synchronetDoor32(Visitor{}))});
    l.output = testkit::Output::terminal;
    testkit::Running run(l);
    ASSERT_TRUE(run.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    run.send(SIGHUP);
    const auto begun = std::chrono::steady_clock::now();
    const testkit::Outcome o = run.finish();
    EXPECT_EQ(o.exitCode, live::exitHungUp) << testkit::describe(o);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
    EXPECT_TRUE(o.out.ends_with("\x1b[0m\r\n")) << o.out;
    EXPECT_TRUE(o.echoAfter);
}

// A connected socket pair: the caller's end here, the door's at `doorFd`
// in the child.
struct SocketCall {
    int caller = -1, door = -1;
    SocketCall() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
            caller = sv[0];
            door = sv[1];
        }
    }
    ~SocketCall() {
        if (caller >= 0) ::close(caller);
        if (door >= 0) ::close(door);
    }
    std::function<void()> handOver(int doorFd) const {
        const int from = door, other = caller;
        return [from, other, doorFd] {
            ::close(other);
            if (from != doorFd) {
                ::dup2(from, doorFd);
                ::close(from);
            }
        };
    }
    // What the door wrote until `until` is in it, at most `seconds`.
    std::string readUntil(const std::string& until, int seconds = 10) const {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{caller, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(caller, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Everything still there, once the door has ended.
    std::string drain() const {
        std::string got;
        for (;;) {
            pollfd p{caller, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) return got;
            char buffer[4096];
            const ssize_t n = ::read(caller, buffer, sizeof buffer);
            if (n <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void send(const std::string& bytes) const { (void)::write(caller, bytes.data(), bytes.size()); }
};

TEST(DoorVisit, OnTheBoardsSocketTheDoorSpeaksTelnet) {
    struct Case {
        const char* board;
        bool ansi;
        std::function<std::string(const Visitor&, int)> write;
        int fd;
    } cases[] = {
        {"Synchronet, ANSI", true, livetest::synchronetDoor32, 5},
        {"Synchronet, ASCII", false, livetest::synchronetDoor32, 7},
        {"Mystic D3", true, livetest::mysticDoor32, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        DoorDir d;
        SocketCall call;
        ASSERT_GE(call.caller, 0);
        Visitor v;
        v.ansi = c.ansi;
        // A list named with CP437 FFh, a telnet IAC on the wire.
        testkit::Launch l = d.launch({"--list", "Up\xff" "loads=--by up-bytes", d.drop("DOOR32.SYS", c.write(v, c.fd))});
        l.inChild = call.handOver(c.fd);
        l.input = "";
        testkit::Running run(l);
        ASSERT_TRUE(run.started());
        const std::string menu = call.readUntil("to quit:");
        // A telnet client's bytes: negotiations, a window-size subnegotiation,
        // a doubled FFh, CR LF, then q.
        call.send("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "5\xff\xff\r\nq"s);
        const testkit::Outcome o = run.finish();
        const std::string rest = call.drain();
        EXPECT_EQ(o.exitCode, live::exitQuit) << testkit::describe(o);
        // Nothing went to standard output: the caller is on the socket.
        EXPECT_EQ(o.out, "");
        const std::string all = menu + rest;
        EXPECT_NE(all.find("Up\xff\xff" "loads"), std::string::npos) << all;
        EXPECT_TRUE(everyLineEndIsCrLf(all)) << all;
        EXPECT_EQ(all.find('\x1b') == std::string::npos, !c.ansi) << all;
        if (c.ansi) {
            EXPECT_TRUE(all.ends_with("\x1b[0m\r\n")) << all;
        }
    }
}

TEST(DoorVisit, AHandleThatIsNoSocketMeansStandardIo) {
    // ENiGMA's 2/-1, WWIV's 0/0, and a handle that is a file, not a socket.
    DoorDir d;
    Visitor v;
    std::string door32 = livetest::synchronetDoor32(v, 4);
    for (const std::string& drop : {d.drop("a/DOOR32.SYS", livetest::enigmaDoor32(v)),
                                    d.drop("b/DOOR32.SYS", livetest::wwivDoor32(v)), d.drop("c/DOOR32.SYS", door32)}) {
        SCOPED_TRACE(drop);
        testkit::Launch l = d.launch({drop});
        l.input = "q";
        const std::string file = d.dir.write("c/plain.txt", "x").string();
        l.inChild = [file] {
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd >= 0 && fd != 4) {
                ::dup2(fd, 4);
                ::close(fd);
            }
        };
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, live::exitQuit) << testkit::describe(o);
        EXPECT_NE(o.out.find("Uploaders"), std::string::npos) << o.out;
    }
}

TEST(DoorVisit, ACallerWhoStopsReadingNeverHoldsTheDoor) {
    DoorDir d;
    SocketCall call;
    ASSERT_GE(call.caller, 0);
    // The socket is full before the door starts: the caller reads nothing.
    int small = 4096;
    ::setsockopt(call.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(call.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::fcntl(call.door, F_SETFL, ::fcntl(call.door, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(call.door, block.data(), block.size()) > 0) {
    }
    ::fcntl(call.door, F_SETFL, ::fcntl(call.door, F_GETFL) & ~O_NONBLOCK);
    testkit::Launch l = d.launch({d.drop("DOOR32.SYS", livetest::synchronetDoor32(Visitor{}, 5))});
    l.inChild = call.handOver(5);
    const auto begun = std::chrono::steady_clock::now();
    const testkit::Outcome o = testkit::runToEnd(l);
    EXPECT_EQ(o.exitCode, live::exitLine) << testkit::describe(o);
    EXPECT_FALSE(o.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(15));
    EXPECT_NE(o.err.find("the caller's line took nothing for 5 seconds: the visit ends (exit 83)"), std::string::npos) << o.err;
}

}  // namespace

namespace {

// --help says what docs/door.md's tables say.
TEST(DoorDocs, HelpListsThePagesVariablesAndExitStatuses) {
    const testkit::RunResult help = testkit::run(TALLYROW_DOOR_BINARY, {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_EQ(testkit::helpSection(help.out, "Exit status:"), testkit::docTable("docs/door.md", "## Exit status"));
    EXPECT_EQ(testkit::helpSection(help.out, "Exit status:"), testkit::exitCodeTable("tallyrow-door"));
    EXPECT_EQ(testkit::helpSection(help.out, "Environment:"), testkit::docTable("docs/door.md", "## Environment of tallyrow-door"));
    // The man page, where help2man made one, carries the same.
    const std::string page = std::string(TALLYROW_BUILD_DIR) + "/man/tallyrow-door.1.gz";
    if (::access(page.c_str(), R_OK) == 0) {
        const testkit::RunResult text = testkit::run("/bin/sh", {"-c", "gzip -dc \"$0\"", page});
        for (const char* section : {".SH FILES", ".SH ENVIRONMENT", ".SH \"EXIT STATUS\"", ".SH \"SEE ALSO\"", "\n84\n"})
            EXPECT_NE(text.out.find(section), std::string::npos) << section;
    }
    const testkit::RunResult version = testkit::run(TALLYROW_DOOR_BINARY, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("tallyrow-door (Tallyrow) ")) << version.out;
}

}  // namespace
