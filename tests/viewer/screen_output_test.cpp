#include <gtest/gtest.h>

#include <string>

#include "chart_fixture.h"
#include "process/ansi.h"
#include "viewer/display_file.h"
#include "viewer/screen_output.h"

namespace {

// The escape sequences as a terminal reads them, written out here rather than
// made by the code under test: PC colours map to ANSI ones (blue 1 -> 44,
// red 4 -> 41, bright white 15 -> 97, yellow 14 -> 93).
const std::string whiteOnBlue = "\x1b[0;97;44m";
const std::string yellowOnRed = "\x1b[0;93;41m";
const std::string greyOnBlack = "\x1b[0;37;40m";
const std::string yellowOnBlueBlinking = "\x1b[0;93;44;5m";
const std::string yellowOnBrightBlue = "\x1b[0;93;104m";
const std::string reset = "\x1b[0m";

std::string plain(const std::string& file) { return viewer::plainText(viewer::parseDisplayFile(file)); }

TEST(PlainText, SmallChartWithoutCodes) {
    std::string expected =
        "\n"
        "Tallyrow v1.0                                 ▌░Weekly top uploaders of the BBS\n"
        "\n"
        "  No# Name/Handle           Home/Group                 Up!Bytes   Files Calls  \n"
        "===============================================================================\n"
        "   1. SYSOP                 HOME                      1.234.567      12     7\n"
        "   2. TOM                                                   100       0     0\n"
        "|-------------------------------------------------------------- - -- -  ------|\n"
        "| Total Upload/Week:    <1.234.567 Bytes /    <12 Files    Calls/Week:   <345 |\n"
        "| Total Dnload/Week:   <98.765.432 Bytes / <4.321 Files   Calls/Month: <1.500 |\n"
        "|------  - -- - --------------------------------------------------------------'\n"
        "º\n";
    EXPECT_EQ(plain(viewerfixture::twoRowChart().build()), expected);
    // The colour settings change nothing in the text.
    EXPECT_EQ(plain(viewerfixture::twoRowChart().allCodes("@X1F").build()), expected);
}

TEST(PlainText, ControlBytesShowAsGlyphsNeverAsControls) {
    EXPECT_EQ(plain(std::string("\x1B[2J\x07\tA\rB\0", 10)), "←[2J•○A♪B \n");
    EXPECT_EQ(plain("\xDB\xB0\x7F"), "█░⌂\n");
}

TEST(TerminalText, SetsAttributesWhereTheyChangeAndResetsAtLineEnds) {
    viewer::DisplayScreen screen = viewer::parseDisplayFile("@X1FAB@X1FC\r\n\r\n@X4ED");
    EXPECT_EQ(viewer::terminalText(screen, true, 0),
              whiteOnBlue + "ABC" + reset + "\n" + reset + "\n" + yellowOnRed + "D" + reset + "\n");
}

TEST(TerminalText, BitSevenBlinksOrBrightensTheBackground) {
    viewer::DisplayScreen screen = viewer::parseDisplayFile("@X9EA");
    EXPECT_EQ(viewer::terminalText(screen, true, 0), yellowOnBlueBlinking + "A" + reset + "\n");
    EXPECT_EQ(viewer::terminalText(screen, false, 0), yellowOnBrightBlue + "A" + reset + "\n");
}

TEST(TerminalText, FillsRowsToTheScreenWidthOnBlack) {
    viewer::DisplayScreen screen = viewer::parseDisplayFile("@X1FAB\r\n" + std::string(80, 'X'));
    std::string out = viewer::terminalText(screen, true, 80);
    EXPECT_EQ(out, whiteOnBlue + "AB" + greyOnBlack + std::string(78, ' ') + reset + "\n" + whiteOnBlue +
                       std::string(80, 'X') + reset + "\n");
}

TEST(TerminalText, WithoutColoursTheLayoutStaysAndNoSequenceIsSent) {
    viewer::DisplayScreen screen = viewer::parseDisplayFile("@X1FAB\r\n@X9E" + std::string(80, 'X'));
    EXPECT_EQ(viewer::terminalText(screen, true, 80, false),
              "AB" + std::string(78, ' ') + "\n" + std::string(80, 'X') + "\n");
}

TEST(TerminalText, EscapeBytesInTheFileNeverReachTheTerminal) {
    // A file may not move the cursor, retitle the window or change modes.
    std::string out = viewer::terminalText(viewer::parseDisplayFile("\x1B]0;owned\x07\x1B[2J\x9B" "2J"), true, 0);
    std::size_t escapes = 0;
    for (char c : out) escapes += c == '\x1B';
    EXPECT_EQ(escapes, 2u);  // the one SGR and the reset
    EXPECT_NE(out.find("←]0;owned•←[2J¢2J"), std::string::npos);
}

}  // namespace
