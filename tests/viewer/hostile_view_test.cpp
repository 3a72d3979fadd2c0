// tallyrow-view on inputs without end and outputs that would wait: the
// display is read only up to its 1Ah, what lies beyond the stated limits is
// refused with one line and status 1, a FIFO is no output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "viewer/display_file.h"

namespace fs = std::filesystem;

namespace {

// A screen row as text: characters and attributes side by side.
std::vector<std::string> rowsText(const std::vector<viewer::ScreenRow>& rows) {
    std::vector<std::string> text;
    for (const viewer::ScreenRow& row : rows) {
        std::string line;
        for (const viewer::TextCell& cell : row) {
            line += static_cast<char>(cell.character);
            line += static_cast<char>(cell.attribute);
        }
        text.push_back(line);
    }
    return text;
}

testkit::RunResult view(const std::vector<std::string>& args) { return testkit::run(TALLYROW_VIEW_BINARY, args); }

std::string lines(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "x\r\n";
    return text;
}

TEST(HostileView, LimitsAreRefusedWithOneLine) {
    testkit::TempDir dir;
    // A sparse gigabyte: its display ends at once, or (no mark) never.
    const fs::path bigWithMark = dir.write("big-with-mark.pcb", std::string("@X1FHello\r\n\x1A", 12));
    fs::resize_file(bigWithMark, 1ull << 30);
    const fs::path bigWithout = dir.write("big.pcb", "Hello\r\n");
    fs::resize_file(bigWithout, 1ull << 30);
    const fs::path tall = dir.write("tall.pcb", lines(4001));
    const fs::path tallest = dir.write("tallest.pcb", lines(4000));
    const fs::path huge = dir.write("rows.pcb", std::string(65536, '\n'));
    // 3999 lines, each drawn on eight rows: 77 TABs advance 616 columns.
    std::string tabLines;
    for (int i = 0; i < 3999; ++i) tabLines += std::string(77, '\t') + "X\r\n";
    const fs::path tabbed = dir.write("tabs.pcb", tabLines);
    // 16 MiB of colour codes, which show nothing, and the mark: the limit
    // counts the display, not its mark.
    std::string codes;
    for (int i = 0; i < 4 * 1024 * 1024; ++i) codes += "@X1F";
    const fs::path exactly = dir.write("exactly.pcb", codes + "\x1A");
    const fs::path oneMore = dir.write("one-more.pcb", codes + "x\x1A");
    const std::string out = (dir.path() / "out").string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // standard error after "tallyrow-view: ", or the output for exit 0
    };
    const std::vector<Row> rows{
        {"/dev/zero", {"/dev/zero"}, 1,
         "cannot read /dev/zero: more than 16 MiB before its end-of-file mark, the limit"},
        {"a gigabyte without a mark", {bigWithout.string()}, 1,
         "cannot read " + bigWithout.string() + ": more than 16 MiB before its end-of-file mark, the limit"},
        {"a gigabyte that ends at its mark", {bigWithMark.string()}, 0, "Hello\n"},
        {"a display of exactly 16 MiB and its mark", {exactly.string()}, 0, ""},
        {"a display of 16 MiB and one byte, then its mark", {oneMore.string()}, 1,
         "cannot read " + oneMore.string() + ": more than 16 MiB before its end-of-file mark, the limit"},
        {"4001 rows as a picture", {tall.string(), "--png", out}, 1,
         "cannot draw " + tall.string() + ": 4001 rows, more than the picture's limit of 4000"},
        {"3999 lines of 77 TABs as a picture", {tabbed.string(), "--png", out}, 1,
         "cannot draw " + tabbed.string() + ": 31992 rows, more than the picture's limit of 4000"},
        {"65536 rows as ANSI art", {huge.string(), "--ans", out}, 1,
         "cannot export " + huge.string() + ": 65536 rows, more than the limit of 65535"},
        {"65536 rows as a page", {huge.string(), "--html", out}, 1,
         "cannot export " + huge.string() + ": 65536 rows, more than the limit of 65535"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::RunResult r = view(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (row.exitCode == 0) {
            EXPECT_EQ(r.out, row.message);
        } else {
            EXPECT_EQ(r.err, "tallyrow-view: " + row.message + "\n");
            EXPECT_FALSE(fs::exists(out));
        }
    }
    // The tallest picture allowed is drawn.
    EXPECT_EQ(view({tallest.string(), "--png", out}).exitCode, 0);
}

// The rows the picture limit counts are those the renderer draws: a TAB
// advances eight columns there and wraps the row only where it lands on the
// last column. The count is exact where every row holds a glyph, and never
// below the picture's height.
TEST(HostileView, PictureRowsCountTabsAsTheRendererDrawsThem) {
    const std::string t10(10, '\t');
    struct Row {
        const char* name;
        std::string file;
        std::size_t counted;
        std::size_t drawn;
    };
    const std::vector<Row> rows{
        {"ten TABs fill a row", t10 + "X", 2, 2},
        {"ten TABs after eight letters wrap after nine", "AAAAAAAA" + t10 + "X", 2, 2},
        // The renderer cuts the row there; the count wraps it.
        {"a TAB past the last column", std::string(76, 'Y') + "\tZ\r\nW", 3, 2},
        {"a TAB past the last column ends the file", std::string(76, 'Y') + "\t", 2, 1},
        {"77 TABs take eight rows", std::string(77, '\t') + "X", 8, 8},
        {"77 TABs on each of three lines", std::string(77, '\t') + "X\r\n" + std::string(77, '\t') + "X\r\n" +
                                               std::string(77, '\t') + "X", 24, 24},
        {"TABs after a code and a clear", "@X1F@CLS@" + t10 + "X\r\n" + t10 + "\t\tX", 4, 4},
        {"text without TABs", std::string(80, 'a') + "\r\nb\r\n" + std::string(170, 'c'), 6, 6},
    };
    testkit::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(viewer::measureDisplayFile(row.file).allRows, row.counted);
        const fs::path file = dir.write("tabs.pcb", row.file);
        const fs::path png = dir.path() / "tabs.png";
        ASSERT_EQ(view({file.string(), "--png", png.string()}).exitCode, 0);
        const std::string picture = testkit::readFile(png);
        ASSERT_GT(picture.size(), 24u);
        const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(picture[at])); };
        const std::uint32_t height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
        EXPECT_EQ(height, row.drawn * 16);
    }
}

// The viewer follows links as the chart run does: run by root, a link of
// another account to a file that account does not own is neither read nor
// written through (the file untouched); root's own links are followed.
TEST(HostileView, PlantedLinksLeadOnlyToTheirOwnersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another account needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    struct Row {
        const char* name;
        bool linkIsInput;
        uid_t linkOwner;
        int exitCode;
    };
    const std::vector<Row> rows{
        {"the account's link as the display file", true, nobody->pw_uid, 1},
        {"the account's link as the output", false, nobody->pw_uid, 1},
        {"root's link as the display file", true, 0, 0},
        {"root's link as the output", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        const std::string rootOnly = "@X1FROOT ONLY\r\n";
        const fs::path target = dir.write("root/secret", rootOnly);
        const fs::path display = dir.write("talrow.pcb", "@X1FHello\r\n");
        const fs::path link = dir.path() / "link";
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), row.linkOwner, row.linkOwner == 0 ? 0 : nobody->pw_gid), 0);
        const fs::path out = dir.path() / "out.ans";
        testkit::RunResult r = row.linkIsInput ? view({link.string(), "--ans", out.string()})
                                               : view({display.string(), "--ans", link.string()});
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (row.exitCode != 0) {
            EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
            EXPECT_EQ(testkit::readFile(target), rootOnly);
            EXPECT_FALSE(fs::exists(out));
        } else if (row.linkIsInput) {
            EXPECT_NE(testkit::readFile(out).find("ROOT ONLY"), std::string::npos);
        } else {
            EXPECT_NE(testkit::readFile(target).find("Hello"), std::string::npos);
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

// A writer that keeps the FIFO open after the mark: reading past the mark
// would wait for ever. The test's end opens it read-write, which never waits
// for the viewer, and the run is bounded: a viewer that does not open it, or
// reads on, fails the case instead of hanging it.
TEST(HostileView, ReadsNoFurtherThanTheMark) {
    testkit::TempDir dir;
    const fs::path fifo = dir.path() / "display";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string text("@X1FHello\r\n\x1A" "after", 17);
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    testkit::RunOptions options;
    options.timeoutSeconds = 20;
    testkit::RunResult r = testkit::run(TALLYROW_VIEW_BINARY, {fifo.string()}, options);
    ::close(writer);
    EXPECT_EQ(r.signal, 0) << "still reading after the mark";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Hello\n");
}

TEST(HostileView, OutputThatIsAFifoIsRefused) {
    testkit::TempDir dir;
    const fs::path input = dir.write("talrow.pcb", "@X1FHello\r\n");
    const fs::path fifo = dir.path() / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir.path() / "link");
    for (const fs::path& target : {fifo, dir.path() / "link"}) {
        for (const char* option : {"--png", "--ans", "--html"}) {
            SCOPED_TRACE(target.string() + " " + option);
            testkit::RunResult r = view({input.string(), option, target.string()});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "tallyrow-view: cannot write " + target.string() + ": not a regular file but a FIFO\n");
        }
    }
}

// The terminal view walks the screen a row at a time; it shows exactly the
// rows the whole screen holds.
TEST(HostileView, RowByRowGivesTheWholeScreen) {
    const std::vector<std::string> inputs{
        "",
        "@X1FHello\r\nWorld",
        std::string(80, 'a') + "\r\n" + std::string(160, 'b'),
        "first\r\n@CLS@@X2Esecond\r\n@CLS@third\nfourth",
        "@X@CLS@after a broken code\r\n",
        std::string("before\x1A@CLS@after", 18),
        "kept@CLS@",
        "\r\n\n\r\r\n",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        std::vector<viewer::ScreenRow> streamed;
        viewer::forEachScreenRow(input, [&](const viewer::ScreenRow& row) { streamed.push_back(row); });
        const viewer::DisplayScreen screen = viewer::parseDisplayFile(input);
        EXPECT_EQ(rowsText(streamed), rowsText(screen.rows));
        EXPECT_EQ(viewer::measureDisplayFile(input).screenRows, screen.rows.size());
    }
}

}  // namespace
