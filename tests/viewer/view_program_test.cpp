// tallyrow-view as a user runs it: command line, plain output in a pipe, the
// PNG picture and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "viewer/display_file.h"
#include "viewer/screen_output.h"

namespace {

namespace fs = std::filesystem;

// Runs the viewer with its output captured, so it never sees a terminal here. Tests that need a
// working directory or another standard output call testkit::run themselves.
testkit::RunResult view(const std::vector<std::string>& args) { return testkit::run(TALLYROW_VIEW_BINARY, args); }

// Counts line ends, not lines: "a\nb" gives 1. A text whose last row lacks its line end therefore
// comes out one short.
std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Stays 0 x 0 when the bytes are not a PNG, a size no picture in these tests can have.
struct PngSize {
    std::uint32_t width = 0, height = 0;
};

// Width and height from the IHDR chunk, which a PNG must have first.
PngSize pngSize(const std::string& png) {
    static const std::string signature("\x89PNG\r\n\x1A\n", 8);
    // 24 bytes cover the signature (8), the chunk's length (4), its type (4), the width (4) and
    // the height (4). Checking the size first keeps be32 inside the string.
    if (png.size() < 24 || png.compare(0, 8, signature) != 0 || png.compare(12, 4, "IHDR") != 0) return {};
    auto be32 = [&](std::size_t at) {
        // PNG numbers are big-endian. Each char goes through uint8_t first, because a signed char
        // of 0x80 or more would spread its sign over the higher bytes. The bytes 00 00 02 80 give
        // 2 * 256 + 128 = 640.
        return std::uint32_t{static_cast<std::uint8_t>(png[at])} << 24 |
               std::uint32_t{static_cast<std::uint8_t>(png[at + 1])} << 16 |
               std::uint32_t{static_cast<std::uint8_t>(png[at + 2])} << 8 |
               std::uint32_t{static_cast<std::uint8_t>(png[at + 3])};
    };
    return {be32(16), be32(20)};
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. The tests
// use it to notice temporary files left beside a picture.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ViewProgram, HelpAndVersion) {
    testkit::RunResult help = view({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 can match only at the start, so this is a prefix check: the result is
    // 0 or npos.
    EXPECT_EQ(help.out.rfind("Usage: tallyrow-view [OPTION]... FILE\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--png"), std::string::npos);
    EXPECT_EQ(help.err, "");
    testkit::RunResult version = view({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version macro is a string literal that joins its neighbours at compile time. The check
    // stops before the year, which may change freely.
    EXPECT_EQ(version.out.rfind("tallyrow-view (Tallyrow) " TALLYROW_PROJECT_VERSION "\nCopyright (C) ", 0), 0u)
        << version.out;
    EXPECT_NE(version.out.find("License MIT"), std::string::npos) << version.out;
}

TEST(ViewProgram, FileErrorsAreOneLineAndExitOne) {
    testkit::TempDir dir;
    struct Row {
        const char* name;
        std::string path;
        std::string reason;
    } rows[] = {
        {"missing file", (dir.path() / "nothere.pcb").string(), "No such file or directory"},
        {"directory", dir.str(), "Is a directory"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testkit::RunResult result = view({r.path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        // Comparing the whole of standard error also proves that nothing follows the one line.
        EXPECT_EQ(result.err, "tallyrow-view: cannot read " + r.path + ": " + r.reason + "\n");
    }
}

TEST(ViewProgram, WrongCommandLinesExitTwo) {
    // In turn: no file, two files, an unknown option, and --png without its value. The files are
    // not created here; exit 2 instead of the 1 of a read error shows that the command line is
    // judged first.
    const std::vector<std::vector<std::string>> lines = {{}, {"a.pcb", "b.pcb"}, {"--bogus", "a.pcb"}, {"a.pcb", "--png"}};
    for (const auto& args : lines) {
        testkit::RunResult result = view(args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(result.err.find("Try 'tallyrow-view --help'"), std::string::npos);
    }
}

TEST(ViewProgram, PipeGetsThePlainText) {
    testkit::TempDir dir;
    std::string chart = viewerfixture::twoRowChart().build();
    fs::path file = dir.write("talrow.pcb", chart);
    testkit::RunResult result = view({file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The expected text comes from the same functions of the viewer library, so this checks that
    // the program passes their result on unchanged. The two checks below do not depend on
    // plainText: no escape character, and the fixture's number of rows.
    EXPECT_EQ(result.out, viewer::plainText(viewer::parseDisplayFile(chart)));
    EXPECT_EQ(result.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(lineCount(result.out), viewerfixture::twoRowChartRows);
    // "--" lets a file name start with a dash.
    dir.write("-chart.pcb", chart);
    // The file must be named by its bare name, since a full path would start with a slash and not
    // test the dash. Hence the run inside the directory.
    testkit::RunOptions inDir;
    inDir.workingDirectory = dir.str();
    EXPECT_EQ(testkit::run(TALLYROW_VIEW_BINARY, {"--", "-chart.pcb"}, inDir).out, result.out);
}

TEST(ViewProgram, FailedOutputIsReported) {
    // Writes to /dev/full fail as on a full disk, which lets the test provoke an output error
    // without filling one.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    testkit::TempDir dir;
    fs::path file = dir.write("talrow.pcb", viewerfixture::twoRowChart().build());
    // The shell takes the first argument after the script as $0 and the next as $1, so the paths
    // need no quoting of their own. exec replaces the shell, so the exit code is the viewer's.
    // Only standard output is redirected; the message still reaches the test.
    testkit::RunResult result = testkit::run(
        "/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", TALLYROW_VIEW_BINARY, file.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tallyrow-view: cannot write standard output\n");
}

TEST(ViewPicture, ChartIsEightyColumnsOfEightPixelsAndSixteenARow) {
    testkit::TempDir dir;
    fs::path file = dir.write("talrow.pcb", viewerfixture::twoRowChart().build());
    fs::path png = dir.path() / "chart.png";
    testkit::RunResult result = view({file.string(), "--png", png.string()});
    // Without a picture the checks below would only add noise, so the test ends here.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    PngSize size = pngSize(testkit::readFile(png));
    EXPECT_EQ(size.width, 80u * 8u);
    EXPECT_EQ(size.height, viewerfixture::twoRowChartRows * 16u);
    // The picture and its source are the only files: no temporary file stays behind.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"chart.png", "talrow.pcb"}));
}

TEST(ViewPicture, ColourSettingsChangeThePicture) {
    testkit::TempDir dir;
    // Writes a chart under its own name, draws it and returns the PNG's bytes. It uses EXPECT
    // because a fatal ASSERT returns no value and would not compile in a lambda that returns a
    // string.
    auto draw = [&](const std::string& name, const std::string& chart) {
        fs::path file = dir.write(name + ".pcb", chart);
        fs::path png = dir.path() / (name + ".png");
        // The joined form --png=FILE is used here; the other tests give the file as a separate
        // argument.
        testkit::RunResult result = view({file.string(), "--png=" + png.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return testkit::readFile(png);
    };
    std::string defaults = draw("defaults", viewerfixture::twoRowChart().build());
    // Same bytes under another file name, so equality also shows that the name does not get into
    // the picture.
    std::string again = draw("again", viewerfixture::twoRowChart().build());
    std::string white = draw("white", viewerfixture::twoRowChart().allCodes("@X1F").build());
    std::string title = draw("title", viewerfixture::twoRowChart().code(1, "@X4E").build());
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(defaults, again);  // the same file always gives the same picture
    EXPECT_NE(defaults, white);
    EXPECT_NE(defaults, title);
    // Colours change the pixels but must not change the number of rows.
    EXPECT_EQ(pngSize(white).height, pngSize(defaults).height);
}

TEST(ViewPicture, PictureHasTheRowsTheTerminalShows) {
    // Wrapping, clearing and both line ends give the picture the same number
    // of rows as the terminal view.
    const std::string x80(80, 'X');
    // The cases sit where two ways of counting rows could part: a last line without a line end, a
    // line end right after a full row, one character too many for a row, and text before a clear.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"two lines", "@X1FAB\r\nCD\r\n"},
        {"LF line ends", "A\nB\nC"},
        {"80 columns then a line end", x80 + "\r\nY\r\n"},
        {"81 columns", x80 + "Z\r\nY"},
        {"clear", "A\r\nB\r\n@CLS@C\r\nD"},
    };
    testkit::TempDir dir;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Each round overwrites the same two files, so from the second round on the viewer also
        // replaces an existing picture.
        fs::path file = dir.write("f.pcb", bytes);
        fs::path png = dir.path() / "f.png";
        ASSERT_EQ(view({file.string(), "--png", png.string()}).exitCode, 0);
        // The expected count is taken from the parser instead of being written out per case. Each
        // row is 16 pixels high.
        EXPECT_EQ(pngSize(testkit::readFile(png)).height, 16u * viewer::parseDisplayFile(bytes).rows.size());
    }
}

TEST(ViewPicture, RefusedOrUnwritablePictureLeavesNoFile) {
    testkit::TempDir dir;
    fs::path good = dir.write("good.pcb", "@X1FHello\r\n");
    // Stands for a picture the user already has. Three of the cases aim at it, and none may damage
    // it.
    fs::path old = dir.write("out.png", "previous picture");
    // The initialisers below also write the input files, so they run before the directory is
    // listed.
    struct Row {
        const char* name;
        std::string input;
        std::string output;
        std::string message;
    } rows[] = {
        // libansilove's PCBoard renderer takes upper-case hex digits only.
        {"renderer refuses the file", dir.write("lower.pcb", "@X1fA\r\n").string(), old.string(),
         "tallyrow-view: cannot draw " + (dir.path() / "lower.pcb").string() + ": File format error\n"},
        {"empty file", dir.write("empty.pcb", "").string(), old.string(),
         "tallyrow-view: cannot draw " + (dir.path() / "empty.pcb").string() + ": the file is empty\n"},
        {"missing input", (dir.path() / "none.pcb").string(), old.string(),
         "tallyrow-view: cannot read " + (dir.path() / "none.pcb").string() + ": No such file or directory\n"},
        {"missing directory", good.string(), (dir.path() / "no" / "out.png").string(),
         "tallyrow-view: cannot write " + (dir.path() / "no" / "out.png").string() + ": No such file or directory\n"},
        {"directory as target", good.string(), dir.str(),
         "tallyrow-view: cannot write " + dir.str() + ": Is a directory\n"},
    };
    // Must come after the rows are built: lower.pcb and empty.pcb exist only from then on, and a
    // list taken earlier would differ in each round.
    const std::vector<std::string> before = entries(dir.path());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testkit::RunResult result = view({r.input, "--png", r.output});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, r.message);
        // The text has to survive byte for byte, so the viewer may not truncate the target before
        // it knows that the drawing worked.
        EXPECT_EQ(testkit::readFile(old), "previous picture");
        // Catches a half-written picture or temporary file under any name, also for the cases that
        // do not aim at out.png.
        EXPECT_EQ(entries(dir.path()), before);
    }
}

TEST(ViewPicture, ReplacedPictureKeepsTheOldFilesMode) {
    // The picture goes through the same replace-at-close as the chart.
    testkit::TempDir dir;
    fs::path file = dir.write("talrow.pcb", "@X1FHello\r\n");
    fs::path png = dir.write("chart.png", "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022 and from the 0600
    // of a private temporary file, so a replacement that does not carry the mode over is noticed.
    fs::permissions(png, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(view({file.string(), "--png", png.string()}).exitCode, 0);
    // 80 columns of 8 pixels. The old content is no PNG and would give 0, so this proves the file
    // was replaced.
    EXPECT_EQ(pngSize(testkit::readFile(png)).width, 640u);
    // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits from
    // the comparison.
    EXPECT_EQ(fs::status(png).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"chart.png", "talrow.pcb"}));
}

TEST(ViewPicture, ReplacesThroughASymbolicLink) {
    testkit::TempDir dir;
    fs::path file = dir.write("talrow.pcb", "@X1FHello\r\n");
    fs::create_directories(dir.path() / "pictures");
    fs::path real = dir.write("pictures/chart.png", "old");
    // Renaming a new file onto the link would put a regular file in its place and leave the real
    // picture old. The link has to be resolved before the replacement.
    fs::create_symlink(real, dir.path() / "link.png");
    ASSERT_EQ(view({file.string(), "--png", (dir.path() / "link.png").string()}).exitCode, 0);
    // is_symlink looks at the link itself, not at the file it leads to.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.png"));
    EXPECT_EQ(pngSize(testkit::readFile(real)).width, 640u);
    // The link's target directory is checked too, since a temporary file for the replacement could
    // be left there.
    EXPECT_EQ(entries(dir.path() / "pictures"), std::vector<std::string>{"chart.png"});
}

}  // namespace
