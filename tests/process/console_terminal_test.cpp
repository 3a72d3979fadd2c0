// The live terminal side: tallyrow runs in a real terminal (tmux) on a small
// BBS, the status bar stands on rows 1 and 2, the run's text below it, and
// the shell is usable afterwards with its terminal settings as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/stalled_fifo.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

enum class Ending { normal, runtimeError, terminated };

void runInTerminal(Ending ending) {
    testkit::TempDir dir;
    testkit::BbsConfigBuilder()
        .dataPath((dir.path() / "data").string())
        .statusForeground(15)
        .statusBackground(1)
        .statusHighlight(14)
        .use25Lines(1)
        .writeTo(dir.path() / "CONFIG.1");
    testkit::DoorInfoBuilder()
        .userName("SYSOP")
        .userLocation("Springfield")
        .secondsLeft(3600)
        .graphicsMode("ANS")
        .statusBarOn()
        .write(dir.path() / "data/TOLDOOR.1");
    std::optional<testkit::StalledFifo> stalled;
    switch (ending) {
        case Ending::normal: dir.write("data/USERS.DAT", std::string(1000, '\0')); break;
        case Ending::runtimeError: dir.write("data/USERS.DAT", ""); break;  // read past the end: 100
        case Ending::terminated:  // the chart's write waits for a reader that never reads
            dir.write("data/USERS.DAT", std::string(1000, '\0'));
            stalled.emplace(dir.path() / "data/talrow.pcb");
            break;
    }
    dir.write("run.sh", "stty -g > stty.before\n"
                        "TOLVEN='" + dir.str() + "' bash -c 'echo $$ > pid; exec \"$0\" 1' '" +
                            testkit::tallyrowBinary() + "'\n"
                        "echo \"EXIT=$?\"\n"
                        "stty -g > stty.after\n");

    testkit::TmuxServer session;
    testkit::RunResult started = session.run({"new-session", "-d", "-s", "run", "-x", "80", "-y", "30", "-c",
                                              dir.str(), "env PS1='$ ' bash --norc --noprofile"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "clear; bash ./run.sh", "Enter"}).exitCode, 0);

    const std::string rowOne = " User:SYSOP" + std::string(30, ' ') + "Time:        60        Flags: [Ascqf-]";
    const std::string rowTwo = " Location:Springfield" + std::string(20, ' ') + "Heap memory: 588k";
    ASSERT_EQ(session.waitFor("run", [&](const std::string& l) { return startsWith(l, rowOne); }), 0);
    if (ending == Ending::terminated) {
        ASSERT_GE(session.waitFor("run", [](const std::string& l) { return startsWith(l, "Tallyrow v1.0"); }), 2);
        ::kill(std::stoi(testkit::readFile(dir.path() / "pid")), SIGTERM);
    }

    int exitLine = session.waitFor("run", [](const std::string& l) { return startsWith(l, "EXIT="); });
    ASSERT_GE(exitLine, 3) << "the run did not end below its text";
    std::vector<std::string> lines = session.screen("run");
    const std::string exitText = ending == Ending::normal ? "EXIT=0" : ending == Ending::runtimeError ? "EXIT=100"
                                                                                                    : "EXIT=143";
    EXPECT_EQ(lines[static_cast<std::size_t>(exitLine)], exitText);
    EXPECT_TRUE(startsWith(lines[1], rowTwo)) << lines[1];
    // The banner scrolled in below the bar, and the shell goes on right below
    // the last line of text (the run-time error's line comes first).
    bool banner = false;
    for (int i = 2; i < exitLine; ++i) banner = banner || startsWith(lines[static_cast<std::size_t>(i)], "Tallyrow v1.0");
    EXPECT_TRUE(banner);
    int lastText = exitLine - 1;
    int stderrEnd = exitLine;  // the row after the run-time error's line
    if (ending != Ending::normal) {
        // Standard error's lines come last: the run-time error's line, then
        // the failure line (wrapped on the terminal when long); a signal's
        // ending has the failure line only.
        int failureLine = lastText;
        while (failureLine > 2 && !startsWith(lines[static_cast<std::size_t>(failureLine)], "tallyrow: node 1: "))
            --failureLine;
        const std::string expected = ending == Ending::runtimeError ? "tallyrow: node 1: run-time error 100 "
                                                                    : "tallyrow: node 1: ended by signal TERM";
        EXPECT_TRUE(startsWith(lines[static_cast<std::size_t>(failureLine)], expected))
            << lines[static_cast<std::size_t>(failureLine)];
        lastText = failureLine - 1;
        stderrEnd = failureLine;
    }
    if (ending == Ending::runtimeError) {
        // The stop line names the file with its path, so it may take more
        // than one row of the terminal (a long TMPDIR): it is the rows from
        // the one it starts on down to the shell's.
        int errorRow = lastText;
        while (errorRow > 2 && !startsWith(lines[static_cast<std::size_t>(errorRow)], "Runtime error 100 ")) --errorRow;
        std::string stopLine;
        for (int i = errorRow; i < stderrEnd; ++i) stopLine += lines[static_cast<std::size_t>(i)];
        EXPECT_TRUE(startsWith(stopLine, "Runtime error 100 ")) << stopLine;
        EXPECT_NE(stopLine.find("USERS.DAT"), std::string::npos) << stopLine;
        EXPECT_LE(stderrEnd - errorRow, static_cast<int>(stopLine.size() + 79) / 80) << "rows besides the stop line";
        lastText = errorRow - 1;
    }
    EXPECT_FALSE(lines[static_cast<std::size_t>(lastText)].empty()) << "no gap above the shell's line";

    // The shell takes and echoes a command: echo is on, the cursor where it
    // belongs. The command is typed once the prompt is back, so the terminal
    // does not echo it ahead of the shell.
    ASSERT_GT(session.waitFor("run", [](const std::string& l) { return l == "$"; }), exitLine);
    ASSERT_EQ(session.run({"send-keys", "-t", "run", "echo typed-after", "Enter"}).exitCode, 0);
    int echoed = session.waitFor("run", [](const std::string& l) { return l == "typed-after"; });
    ASSERT_GT(echoed, exitLine);
    EXPECT_EQ(session.screen("run")[static_cast<std::size_t>(echoed - 1)], "$ echo typed-after");

    EXPECT_FALSE(testkit::readFile(dir.path() / "stty.before").empty());
    EXPECT_EQ(testkit::readFile(dir.path() / "stty.before"), testkit::readFile(dir.path() / "stty.after"));
}

TEST(ConsoleTerminal, StatusBarOnTopRunBelowAndTheShellUsableAfterEveryEnding) {
    if (!testkit::TmuxServer().available()) GTEST_SKIP() << "tmux is not installed";
    {
        SCOPED_TRACE("normal end");
        runInTerminal(Ending::normal);
    }
    {
        SCOPED_TRACE("run-time error stop");
        runInTerminal(Ending::runtimeError);
    }
    {
        SCOPED_TRACE("SIGTERM");
        runInTerminal(Ending::terminated);
    }
}

}  // namespace
