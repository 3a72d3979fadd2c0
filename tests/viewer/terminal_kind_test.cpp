// What each program sends to a terminal, by what the terminal and the user
// say: TERM=dumb or no TERM gets the plain stream, NO_COLOR keeps the drawing
// without colours. Both programs run on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "chart_fixture.h"
#include "support/pty_run.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// An SGR colour sequence as both programs write them: ESC [ 0 ; ... m.
bool hasColourSequence(const std::string& bytes) { return bytes.find("\x1b[0;") != std::string::npos; }
bool hasEscape(const std::string& bytes) { return bytes.find('\x1b') != std::string::npos; }

struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool drawn;    // escape sequences at all (the screen drawing)
    bool colours;  // colour sequences among them
};

const Case cases[] = {
    {"TERM=xterm", {{"TERM", "xterm"}}, true, true},
    {"TERM=dumb", {{"TERM", "dumb"}}, false, false},
    {"no TERM", {}, false, false},
    {"empty TERM", {{"TERM", ""}}, false, false},
    {"NO_COLOR=1", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
    {"NO_COLOR empty", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, false},
    {"NO_COLOR and TERM=dumb", {{"TERM", "dumb"}, {"NO_COLOR", "1"}}, false, false},
};

// The sample BBS of the package: node 1 under drive C: = the directory.
class ChartOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = testkit::run(TALLYROW_SAMPLE_BINARY,
                                 {std::string(TALLYROW_SOURCE_DIR) + "/sample/bbs.txt", (dir.path() / "TOLVEN").string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    testkit::TempDir dir;
};

TEST_F(ChartOnTerminal, TallyrowFollowsTermAndNoColor) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> env = c.env;
        env["TALLYROW_DRIVE_C"] = dir.str();
        env["TOLVEN"] = "C:\\TOLVEN";
        testkit::TerminalRun r = testkit::runOnTerminal(TALLYROW_BINARY, {"1"}, env, dir.str());
        EXPECT_EQ(r.exitCode, 0) << r.bytes;
        EXPECT_EQ(hasEscape(r.bytes), c.drawn) << r.bytes;
        EXPECT_EQ(hasColourSequence(r.bytes), c.colours) << r.bytes;
        // The run's text is there either way.
        EXPECT_NE(r.bytes.find("Tallyrow v1.0 By "), std::string::npos) << r.bytes;
        if (!c.drawn) {
            // The plain stream: console text only, the status bar is not in it.
            EXPECT_NE(r.bytes.find("No Output File Specified.\r\nUsing %TOLVEN% \\DATA\\TALROW.PCB ...done!"),
                      std::string::npos)
                << r.bytes;
        }
    }
}

TEST(ViewOnTerminal, ViewerFollowsTermAndNoColor) {
    testkit::TempDir dir;
    const std::string chart = dir.write("talrow.pcb", viewerfixture::twoRowChart().build()).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TerminalRun r = testkit::runOnTerminal(TALLYROW_VIEW_BINARY, {chart}, c.env);
        EXPECT_EQ(r.exitCode, 0) << r.bytes;
        EXPECT_EQ(hasEscape(r.bytes), c.colours) << r.bytes;  // the viewer's drawing is colour only
        EXPECT_NE(r.bytes.find("SYSOP                 HOME"), std::string::npos) << r.bytes;
        // The drawing fills every row to the 80 columns, also without colours;
        // the plain text ends the closing line right after its one character.
        if (!c.colours) {
            const std::string closing = c.drawn ? "º" + std::string(79, ' ') + "\r\n" : "º\r\n";
            EXPECT_NE(r.bytes.find(closing), std::string::npos) << r.bytes;
        }
    }
}

TEST(ViewStandardInput, DashReadsTheFileFromStandardInput) {
    testkit::TempDir dir;
    const std::string bytes = viewerfixture::twoRowChart().build();
    const std::string chart = dir.write("talrow.pcb", bytes).string();
    testkit::RunResult fromFile = testkit::run(TALLYROW_VIEW_BINARY, {chart});
    testkit::RunOptions piped;
    piped.input = bytes;
    testkit::RunResult fromStdin = testkit::run(TALLYROW_VIEW_BINARY, {"-"}, piped);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);
    EXPECT_NE(fromStdin.out.find("1. SYSOP"), std::string::npos) << fromStdin.out;

    // "--" then "-" is still standard input; "./-" is a file of that name.
    testkit::RunResult afterDashes = testkit::run(TALLYROW_VIEW_BINARY, {"--", "-"}, piped);
    EXPECT_EQ(afterDashes.out, fromFile.out);
    dir.write("-", "@X07FILE NAMED DASH\r\n");
    testkit::RunOptions inDir;
    inDir.workingDirectory = dir.str();
    inDir.input = bytes;
    EXPECT_EQ(testkit::run(TALLYROW_VIEW_BINARY, {"./-"}, inDir).out, "FILE NAMED DASH\n");

    // The picture needs a file: the renderer maps it.
    testkit::RunResult png = testkit::run(TALLYROW_VIEW_BINARY, {"-", "--png", (dir.path() / "x.png").string()}, piped);
    EXPECT_EQ(png.exitCode, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
}

}  // namespace
