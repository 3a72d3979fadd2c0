// tallyrow-view's exports in other boards' codes: each, decoded as the boards
// that print it read it, shows the display file's screen; a display's own
// text that would open a code shows as the guide's stand-in instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "support/board_screens.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/dialects.h"

namespace {

using text::Charset;
using text::Codes;

struct Export {
    const char* option;
    Codes codes;
};

const std::vector<Export> exports{{"--ans", Codes::ansi},
                                  {"--pipe", Codes::pipe},
                                  {"--ctrl-a", Codes::ctrlA},
                                  {"--plain", Codes::plain},
                                  {"--pcb", Codes::pcboard}};

void expectScreen(const testkit::DecodedScreen& screen, const testkit::DecodedScreen& reference, Codes codes) {
    EXPECT_TRUE(screen.acted.empty()) << (screen.acted.empty() ? "" : screen.acted.front());
    EXPECT_EQ(screen.clears, codes == Codes::plain ? 0 : reference.clears);
    const auto rows = screen.trimmedRows();
    const auto expected = reference.trimmedRows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string glyphs = testkit::glyphsOf(rows[r]), want = testkit::glyphsOf(expected[r]);
        if (codes == Codes::plain) {
            glyphs.erase(glyphs.find_last_not_of(' ') + 1);
            want.erase(want.find_last_not_of(' ') + 1);
        } else {
            EXPECT_TRUE(rows[r] == expected[r]) << "colours of row " << r;
        }
        EXPECT_EQ(glyphs, want) << "row " << r;
    }
}

TEST(ViewCodes, EveryExportShowsTheDisplayFilesScreen) {
    testkit::TempDir dir;
    const std::string x80(80, 'x');
    const std::vector<std::pair<const char*, std::string>> files{
        {"the chart", viewerfixture::twoRowChart().build()},
        {"bright and blinking", viewerfixture::twoRowChart().code(1, "@XCE").code(5, "@XF0").build()},
        {"a full row and box drawing", "@X1F" + x80 + "\r\n@X2E\xC9\xCD\xBB \xB0\xB1\xB2\r\n"},
        {"a clear in the middle, a line wrapping twice, LF ends, an end mark",
         "@X4Fgone\r\n@CLS@@X1E" + std::string(170, 'w') + "\n@X07\n@XCBlast@X70 \x1A@X1Fafter the end\r\n"},
    };
    for (const auto& [name, display] : files) {
        SCOPED_TRACE(name);
        dir.write("in.pcb", display);
        const testkit::DecodedScreen reference = testkit::decodeScreen(display, Codes::pcboard, Charset::cp437);
        for (Charset charset : {Charset::cp437, Charset::utf8}) {
            for (const Export& e : exports) {
                SCOPED_TRACE(std::string(e.option) + " " + std::string(text::charsetName(charset)));
                const std::string out = (dir.path() / "out").string();
                const testkit::RunResult run = testkit::run(
                    TALLYROW_VIEW_BINARY, {(dir.path() / "in.pcb").string(), std::string(e.option) + "=" + out,
                                           "--charset=" + std::string(text::charsetName(charset))});
                ASSERT_EQ(run.exitCode, 0) << run.err;
                expectScreen(testkit::decodeScreen(testkit::readFile(out), e.codes, charset), reference, e.codes);
            }
        }
    }
}

// Art of the sysop's own with bytes other boards act on: each export shows
// the stand-ins, and no code of any board acts.
TEST(ViewCodes, TextOpeningABoardsCodeIsWrittenAsItsStandIn) {
    testkit::TempDir dir;
    dir.write("in.pcb", "@X1FRate |07 100% ^1 \x01L \x03" "5 \x10" "A |[2J @USER@ | -|- %UN\r\n");
    const std::string shown = "Rate \xB3" "07 100%  1  L  5  A \xB3[2J \xA6USER\xA6 | -|-  UN";
    for (const Export& e : exports) {
        if (e.codes == Codes::pcboard) continue;
        SCOPED_TRACE(e.option);
        const std::string out = (dir.path() / "out").string();
        const testkit::RunResult run = testkit::run(TALLYROW_VIEW_BINARY, {(dir.path() / "in.pcb").string(),
                                                                            std::string(e.option) + "=" + out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const testkit::DecodedScreen screen = testkit::decodeScreen(testkit::readFile(out), e.codes, Charset::cp437);
        EXPECT_TRUE(screen.acted.empty()) << (screen.acted.empty() ? "" : screen.acted.front());
        ASSERT_FALSE(screen.rows.empty());
        EXPECT_EQ(testkit::glyphsOf(screen.rows[0]), shown);
    }
}

TEST(ViewCodes, ACharsetOtherThanTheTwoIsAWrongCommandLine) {
    testkit::TempDir dir;
    dir.write("in.pcb", "x\r\n");
    const testkit::RunResult run = testkit::run(
        TALLYROW_VIEW_BINARY, {(dir.path() / "in.pcb").string(), "--pipe", (dir.path() / "o").string(), "--charset=utf8"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--charset takes cp437 or utf-8, not"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o"));
}

}  // namespace
