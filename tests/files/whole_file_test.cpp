// Whole files by host name, as the viewer reads its input and writes its
// picture: the bytes as far as the end-of-file mark, the host's reason on
// failure, and the replace-at-close the chart uses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "support/file_fixtures.h"

namespace {

using namespace filetest;
using testkit::readFile;

constexpr char mark = 0x1A;
constexpr std::size_t bigLimit = 16 * 1024 * 1024;

TEST(ReadUntilMark, ReadsBytesAndExplainsFailures) {
    testkit::TestHost fileHost;
    testkit::TempDir dir;
    std::string data("A\0B\r\n\xFF", 6);
    dir.write("chart.pcb", data);
    std::string bytes;
    bool overLimit = true;
    EXPECT_FALSE(files::readUntilMark(fileHost, (dir.path() / "chart.pcb").string(), mark, bigLimit, bytes, overLimit));
    EXPECT_EQ(bytes, data);
    EXPECT_FALSE(overLimit);

    struct Row {
        const char* name;
        std::string path;
        int number;
        std::string reason;
    } rows[] = {
        {"missing file", (dir.path() / "missing.pcb").string(), 2, "No such file or directory"},
        {"directory", dir.str(), 5, "Is a directory"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host::FileError e = files::readUntilMark(fileHost, r.path, mark, bigLimit, bytes, overLimit);
        EXPECT_EQ(e.number, r.number);
        EXPECT_EQ(host::describe(e), r.reason);
        EXPECT_EQ(bytes, "");
    }
}

TEST(ReadUntilMark, NamesAreHostNamesNotDosNames) {
    testkit::TestHost fileHost;
    // No case folding and no backslash turned into a separator.
    testkit::TempDir dir;
    dir.write("Chart.pcb", "x");
    std::string bytes;
    bool overLimit = false;
    EXPECT_EQ(files::readUntilMark(fileHost, (dir.path() / "CHART.PCB").string(), mark, bigLimit, bytes, overLimit).number, 2);
    EXPECT_EQ(files::readUntilMark(fileHost, dir.str() + "\\Chart.pcb", mark, bigLimit, bytes, overLimit).number, 2);
}

// The limit counts the display, not its mark: a display of exactly the limit
// is read whole with its mark, one byte more is refused.
TEST(ReadUntilMark, StopsAtTheMarkAndRefusesOnlyBeyondTheLimit) {
    testkit::TestHost fileHost;
    struct Row {
        const char* name;
        std::string content;
        std::size_t limit;
        std::string kept;
        bool overLimit;
    };
    const std::string full(bigLimit, 'x');
    const std::vector<Row> rows{
        {"stops at the mark", std::string("AB\x1A" "CD", 5), 8, std::string("AB\x1A", 3), false},
        {"mark as the last byte of the limit", std::string("ABC\x1A", 4), 4, std::string("ABC\x1A", 4), false},
        {"mark one byte past the limit", std::string("ABCD\x1A", 5), 4, std::string("ABCD\x1A", 5), false},
        {"mark two bytes past the limit", std::string("ABCDE\x1A", 6), 4, "ABCD", true},
        {"no mark, shorter than the limit", "ABC", 4, "ABC", false},
        {"no mark, exactly the limit", "ABCD", 4, "ABCD", false},
        {"no mark, one byte beyond", "ABCDE", 4, "ABCD", true},
        {"empty file", "", 4, "", false},
        {"a display file of exactly 16 MiB", full, bigLimit, full, false},
        {"a display file of 16 MiB and one byte", full + "y", bigLimit, full, true},
        {"a display of exactly 16 MiB and its mark", full + "\x1A" "after", bigLimit, full + "\x1A", false},
        {"a display of 16 MiB and one byte, then its mark", full + "y\x1A", bigLimit, full, true},
    };
    testkit::TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dir.write("chart.pcb", r.content);
        std::string bytes;
        bool overLimit = !r.overLimit;
        EXPECT_FALSE(files::readUntilMark(fileHost, (dir.path() / "chart.pcb").string(), mark, r.limit, bytes, overLimit));
        EXPECT_TRUE(bytes == r.kept) << bytes.size();
        EXPECT_EQ(overLimit, r.overLimit);
    }
}

class WriteFileReplacing : public Files {};

TEST_F(WriteFileReplacing, BytesReplaceTheOldFileWhichKeepsItsMode) {
    fs::path png = tmp.write("pictures/chart.png", "old");
    ::chmod(png.c_str(), 0640);
    const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, 0x1A, 0xFF};
    EXPECT_FALSE(files::writeFileReplacing(fileHost, png.string(), std::span<const std::uint8_t>(bytes)));
    EXPECT_EQ(readFile(png), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(fs::status(png).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(png.parent_path()), std::vector<std::string>{"chart.png"});

    // Text goes the same way, and a new file is made where none was.
    fs::path html = tmp.path() / "pictures" / "chart.html";
    EXPECT_FALSE(files::writeFileReplacing(fileHost, html.string(), std::string_view("<pre>")));
    EXPECT_EQ(readFile(html), "<pre>");
}

TEST_F(WriteFileReplacing, FailuresLeaveTheOldFileAndGiveTheHostReason) {
    fs::path old = tmp.write("out.png", "previous picture");
    struct Row {
        const char* name;
        std::string target;
        unsigned failCall;  // 0: none injected
        std::string reason;
    } rows[] = {
        {"missing directory", (tmp.path() / "no" / "out.png").string(), 0, "No such file or directory"},
        {"directory as target", tmp.str(), 0, "Is a directory"},
        {"injected write failure", old.string(), 2, "error 101 (injected)"},
        {"injected rename failure", old.string(), 4, "error 101 (injected)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.failCall != 0) fileHost.failCall(r.failCall, 101);
        host::FileError e = files::writeFileReplacing(fileHost, r.target, std::string_view("new"));
        EXPECT_TRUE(e);
        EXPECT_EQ(host::describe(e), r.reason);
        EXPECT_EQ(readFile(old), "previous picture");
        EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"out.png"});
    }
}

}  // namespace
