// tallyrow-view on a real terminal: tmux runs it, capture-pane reads the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chart_fixture.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"

namespace {

// Keeps empty lines, so an index into the result is a row of the screen. A final line end adds no
// extra empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// `part` must not be empty: an empty string is found at 0 each time and the loop would not end.
// The search restarts at the front, so a match formed by joining the two sides goes as well.
std::string eraseAll(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
}

TEST(ViewTerminal, DrawsTheChartInColourAndLeavesTheTerminalClean) {
    testkit::TmuxServer tmux;
    if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
    testkit::TempDir dir;
    std::string chart = dir.write("talrow.pcb", viewerfixture::twoRowChart().build()).string();
    // The marker is printed only after the viewer has ended. The sleep keeps the session open, as
    // tmux would otherwise close it before the screen is read.
    std::string command = std::string(TALLYROW_VIEW_BINARY) + " '" + chart + "'; echo VIEW-DONE; sleep 60";
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "view", "-x", "100", "-y", "30", command}).exitCode, 0);

    std::string screen;
    // Waits up to 100 times 100 ms, about ten seconds. Running out of tries is no failure in
    // itself; the checks below then fail on the incomplete screen.
    for (int tries = 0; tries < 100 && screen.find("VIEW-DONE") == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        screen = tmux.capture("view");
    }
    std::vector<std::string> rows = splitLines(screen);
    // Guards the fixed indexes below and prints the screen when the chart did not arrive.
    ASSERT_GT(rows.size(), viewerfixture::twoRowChartRows) << screen;
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "Tallyrow v1.0                                 ▌░Weekly top uploaders of the BBS");
    EXPECT_EQ(rows[5], "   1. SYSOP                 HOME                      1.234.567      12     7");
    EXPECT_EQ(rows[11], "º");
    // The cursor ended on the line below the chart.
    EXPECT_EQ(rows[viewerfixture::twoRowChartRows], "VIEW-DONE");

    // This second capture keeps the colour sequences, which the first one leaves out.
    std::vector<std::string> coloured = splitLines(tmux.capture("view", true));
    ASSERT_GT(coloured.size(), viewerfixture::twoRowChartRows);
    // "@X13": cyan text on blue.
    EXPECT_NE(coloured[1].find("\x1b[36m"), std::string::npos) << coloured[1];
    EXPECT_NE(coloured[1].find("\x1b[44m"), std::string::npos) << coloured[1];
    // The shell's text after the chart is in the terminal's own colours.
    std::string after = coloured[viewerfixture::twoRowChartRows];
    // Default text colour, default background and full reset are harmless here. Any other sequence
    // left in the line means that the chart's colours leaked into the shell.
    for (const char* plain : {"\x1b[39m", "\x1b[49m", "\x1b[0m"}) after = eraseAll(after, plain);
    EXPECT_EQ(after, "VIEW-DONE");
}

}  // namespace
