// Ctrl-Z on a run drawn on a real terminal (tmux): the stop hands the
// terminal back as the end of a run does (echo on, the shell's prompt below
// the drawing), `fg` takes it again (echo off) and the next drawing draws the
// whole screen over what the shell wrote meanwhile; the run ends normally
// with the terminal settings as they were before it started. And a run that
// runs out of memory on the terminal leaves it as it was too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/sanitizer.h"
#include "support/stalled_fifo.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Whether the terminal echoes, from `stty -a` of the pane's terminal.
enum class Echo { on, off, unknown };
Echo echoOf(const std::string& tty) {
    testkit::RunResult r = testkit::run("/bin/sh", {"-c", "stty -a < \"$0\"", tty});
    std::istringstream words(r.out);
    for (std::string word; words >> word;) {
        if (word == "echo") return Echo::on;
        if (word == "-echo") return Echo::off;
    }
    return Echo::unknown;
}

// Polls until the pane's terminal echoes as wanted.
bool waitForEcho(const std::string& tty, Echo wanted) {
    for (int tries = 0; tries < 100; ++tries) {
        if (echoOf(tty) == wanted) return true;
        testkit::run("/bin/sh", {"-c", "sleep 0.1"});
    }
    return false;
}

// One stop and continue while the chart's open waits. With a node file the
// run draws "done!" after the continue, and that drawing redraws the whole
// screen over the shell's lines; without one nothing is drawn after it, and
// the run's end leaves the cursor where the shell's lines left it.
void stopAndContinue(bool drawsAfterContinue) {
    testkit::TmuxServer session;
    testkit::TempDir dir;
    testkit::BbsConfigBuilder()
        .dataPath((dir.path() / "data").string())
        .statusForeground(15)
        .statusBackground(1)
        .statusHighlight(14)
        .use25Lines(1)
        .writeTo(dir.path() / "CONFIG.1");
    testkit::DoorInfoBuilder().userName("SYSOP").secondsLeft(3600).statusBarOn().write(dir.path() / "data/TOLDOOR.1");
    dir.write("data/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(1234567)}));
    if (drawsAfterContinue) testkit::NodeStatsBuilder().weekUpBytes(1234567).writeTo(dir.path() / "data/bbs1.dat");
    // The chart's write waits for its reader: a fixed moment to stop the run at.
    const fs::path chart = dir.path() / "data/talrow.pcb";
    testkit::StalledFifo stalled(chart);
    // The job is the run alone (the script execs it): the shell sees it
    // stopped only once the run has handed the terminal back.
    dir.write("run.sh", "TOLVEN='" + dir.str() + "' exec '" + testkit::tallyrowBinary() + "' 1\n");

    // The system's sh: it reads without line editing, with the terminal's own
    // echo, so `stty -a` at its prompt shows the settings the run left, and it
    // does not set the terminal back itself when a job stops.
    testkit::RunResult started = session.run({"new-session", "-d", "-s", "run", "-x", "80", "-y", "30", "-c",
                                              dir.str(), "env PS1='$ ' sh -i"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    std::string tty = session.run({"display-message", "-p", "-t", "run", "#{pane_tty}"}).out;
    tty = tty.substr(0, tty.find('\n'));
    ASSERT_FALSE(tty.empty());
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "stty -g > stty.before; clear; sh ./run.sh", "Enter"}).exitCode,
              0);

    const std::string rowOne = " User:SYSOP";
    ASSERT_EQ(session.waitFor("run", [&](const std::string& l) { return startsWith(l, rowOne); }), 0);
    const int using_ = session.waitFor("run", [](const std::string& l) { return startsWith(l, "Using %TOLVEN%"); });
    ASSERT_GE(using_, 2);
    ASSERT_TRUE(waitForEcho(tty, Echo::off)) << "the run keeps keys from echoing";

    // Stopped: the shell has the terminal, echoing, its lines below the drawing.
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "C-z"}).exitCode, 0);
    const int stopped =
        session.waitFor("run", [](const std::string& l) { return l.find("Stopped") != std::string::npos; });
    ASSERT_GT(stopped, using_) << "the shell's line overwrote the drawing";
    EXPECT_TRUE(waitForEcho(tty, Echo::on)) << "the stop did not give the terminal back";
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "echo typed-while-stopped", "Enter"}).exitCode, 0);
    EXPECT_GT(session.waitFor("run", [](const std::string& l) { return l == "typed-while-stopped"; }), stopped);

    // Continued in the foreground: echo off again; the run completes once the
    // chart is read.
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "fg", "Enter"}).exitCode, 0);
    const int resumed = session.waitFor("run", [](const std::string& l) { return l == "sh ./run.sh"; });
    ASSERT_GT(resumed, stopped);
    EXPECT_TRUE(waitForEcho(tty, Echo::off)) << "the continue did not take the terminal again";
    const std::string chartText = stalled.drain();
    EXPECT_NE(chartText.find("SYSOP"), std::string::npos);

    // The shell's prompt once the run has ended, then its exit status.
    int promptLine = -1;
    for (int tries = 0; tries < 300 && promptLine < 0; ++tries) {
        std::vector<std::string> now = session.screen("run");
        for (std::size_t i = static_cast<std::size_t>(using_); i < now.size(); ++i) {
            if (now[i] == "$") promptLine = static_cast<int>(i);
        }
        if (promptLine < 0) testkit::run("/bin/sh", {"-c", "sleep 0.1"});
    }
    ASSERT_GT(promptLine, 2) << session.capture("run");
    std::vector<std::string> lines = session.screen("run");
    // The settings are saved before the marker, so the file is whole once it shows.
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "s=$?; stty -g > stty.after; echo EXIT=$s", "Enter"}).exitCode,
              0);
    EXPECT_GT(session.waitFor("run", [](const std::string& l) { return l == "EXIT=0"; }), promptLine)
        << session.capture("run");
    EXPECT_TRUE(startsWith(lines[0], rowOne)) << lines[0];
    if (drawsAfterContinue) {
        // Drawn again: the run's text, and none of the shell's lines above the end.
        EXPECT_TRUE(startsWith(lines[static_cast<std::size_t>(promptLine - 1)], "Using %TOLVEN%"))
            << session.capture("run");
        EXPECT_NE(lines[static_cast<std::size_t>(promptLine - 1)].find("done!"), std::string::npos);
        for (int i = 0; i < promptLine; ++i) {
            const std::string& line = lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(line.find("typed-while-stopped"), std::string::npos) << "not drawn again: " << line;
        }
    } else {
        // Nothing drawn since: the end comes below the shell's lines.
        EXPECT_EQ(promptLine, resumed + 1) << session.capture("run");
    }
    EXPECT_TRUE(waitForEcho(tty, Echo::on));
    EXPECT_FALSE(testkit::readFile(dir.path() / "stty.before").empty());
    EXPECT_EQ(testkit::readFile(dir.path() / "stty.before"), testkit::readFile(dir.path() / "stty.after"));
}

TEST(TerminalSuspend, CtrlZHandsTheTerminalBackAndFgTakesItAgain) {
    if (!testkit::TmuxServer().available()) GTEST_SKIP() << "tmux is not installed";
    {
        SCOPED_TRACE("a drawing after the continue");
        stopAndContinue(true);
    }
    {
        SCOPED_TRACE("nothing drawn after the continue");
        stopAndContinue(false);
    }
}

}  // namespace

namespace {

// Out of memory on a terminal: runs under a range of address-space limits,
// each either completes or stops with error 203, and every one leaves the
// terminal settings as they were and the cursor shown.
TEST(TerminalOutOfMemory, TheStopLeavesTheTerminalAsFound) {
    if (testkit::addressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    testkit::TmuxServer session;
    if (!session.available()) GTEST_SKIP() << "tmux is not installed";
    testkit::TempDir dir;
    testkit::BbsConfigBuilder().dataPath((dir.path() / "data").string()).use25Lines(1).writeTo(dir.path() / "CONFIG.1");
    testkit::DoorInfoBuilder().userName("SYSOP").secondsLeft(3600).statusBarOn().write(dir.path() / "data/TOLDOOR.1");
    dir.write("data/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(1234567)}));
    // For each limit: the exit code, and whether the settings came back.
    dir.write("run.sh", "before=$(stty -g)\n"
                        "for kb in $(seq 2000 100 20000); do\n"
                        "  (ulimit -v $kb; TOLVEN='" + dir.str() + "' exec '" + testkit::tallyrowBinary() +
                            "' 1 2>/dev/null)\n"
                        "  code=$?\n"
                        "  if [ \"$(stty -g)\" = \"$before\" ]; then same=same; else same=changed; fi\n"
                        "  echo \"$code $same\" >> outcomes\n"
                        "  stty \"$before\"\n"
                        "done\n"
                        "echo ALL-DONE\n");
    testkit::RunResult started = session.run({"new-session", "-d", "-s", "run", "-x", "80", "-y", "30", "-c",
                                              dir.str(), "env PS1='$ ' sh -i"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "sh ./run.sh", "Enter"}).exitCode, 0);
    ASSERT_GE(session.waitFor("run", [](const std::string& l) { return l == "ALL-DONE"; }, 120), 0);

    std::istringstream outcomes(testkit::readFile(dir.path() / "outcomes"));
    int stops = 0, completed = 0;
    for (std::string code, same; outcomes >> code >> same;) {
        SCOPED_TRACE("exit code " + code);
        if (code == "203") ++stops;
        if (code == "0") ++completed;
        if (code == "127") continue;  // too small to start
        EXPECT_EQ(same, "same");
        EXPECT_TRUE(code == "203" || code == "0") << "neither completed nor stopped";
    }
    EXPECT_GT(stops, 0);
    EXPECT_GT(completed, 0);
}

}  // namespace
