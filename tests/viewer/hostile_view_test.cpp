// tallyrow-view on inputs without end and outputs that would wait: the
// display is read only up to its 1Ah, what lies beyond the stated limits is
// refused with one line and status 1, a FIFO is no output.
#include <gtest/gtest.h>

#include <fcntl.h>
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
        {"4001 rows as a picture", {tall.string(), "--png", out}, 1,
         "cannot draw " + tall.string() + ": 4001 rows, more than the picture's limit of 4000"},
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
