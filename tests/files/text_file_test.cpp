// Text files: reading lines, appending after an end-of-file mark.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_fixtures.h"

namespace {

using namespace filetest;
using testkit::readFile;

// ---------------------------------------------------------------------------
// Reading text

std::vector<std::string> readLines(host::Host& fileHost, const std::string& dos,
                                   std::size_t limit = std::string::npos) {
    files::TextFile file;
    std::vector<std::string> lines;
    EXPECT_EQ(file.openRead(fileHost, dos).number, 0);
    std::string line;
    host::FileError error;
    while (file.readLine(line, error, limit)) lines.push_back(line);
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(file.close().number, 0);
    return lines;
}

TEST_F(Files, ReadLineSplitsCrLfAndLfLines) {
    using Lines = std::vector<std::string>;
    std::string big(65535, 'x');  // CR LF straddles the first host read
    struct Row {
        const char* name;
        std::string content;
        std::size_t limit;
        Lines expected;
    };
    const std::size_t all = std::string::npos;
    const Row rows[] = {
        {"CR LF", "one\r\ntwo\r\n", all, {"one", "two"}},
        {"LF, last line unterminated", "one\ntwo", all, {"one", "two"}},
        {"empty file", "", all, {}},
        {"empty lines", "\r\n\n\r\n", all, {"", "", ""}},
        {"lone CR kept", "a\rb\r\n", all, {"a\rb"}},
        {"CR before end of file", "abc\r", all, {"abc"}},
        {"binary bytes", std::string("\x00\xff\x1a\x07z\r\n", 6), all, {std::string("\x00\xff\x1a\x07z", 5)}},
        {"CR LF across reads", big + "\r\nnext\r\n", all, {big, "next"}},
        {"limit keeps first characters", "@X0712\r\n@X\r\n\r\n1234\r\n", 4, {"@X07", "@X", "", "1234"}},
        {"limit with CR at the cut", "abcd\r\nab\r\n", 4, {"abcd", "ab"}},
        {"limit keeps an inner CR", "abc\rdef\n", 4, {"abc\r"}},
        {"limit across reads", big + "\r\nnext\r\n", 3, {"xxx", "nex"}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = std::string("T").append(std::to_string(n++)).append(".TXT");
        tmp.write(name, row.content);
        EXPECT_EQ(readLines(fileHost, "C:\\" + name, row.limit), row.expected);
    }
}

TEST_F(Files, ReadLineWithLimitDoesNotHoldAVeryLongLine) {
    std::string content(20 * 1024 * 1024, 'y');
    content += "\r\nsecond\r\n";
    tmp.write("TALROW.INI", content);
    content.clear();
    content.shrink_to_fit();
    files::TextFile file;
    ASSERT_EQ(file.openRead(fileHost, "C:\\talrow.ini").number, 0);
    std::string line;
    host::FileError error;
    ASSERT_TRUE(file.readLine(line, error, 4));
    EXPECT_EQ(line, "yyyy");
    EXPECT_LT(line.capacity(), 1024u);
    ASSERT_TRUE(file.readLine(line, error, 4));
    EXPECT_EQ(line, "seco");
    EXPECT_FALSE(file.readLine(line, error, 4));
    EXPECT_EQ(error.number, 0);
}

TEST_F(Files, OpenReadErrors) {
    fs::create_directories(tmp.path() / "DIR");
    files::TextFile file;
    EXPECT_EQ(file.openRead(fileHost, "C:\\NONE.INI").number, 2);
    EXPECT_EQ(file.openRead(fileHost, "C:\\NONE\\X.INI").number, 3);
    EXPECT_EQ(file.openRead(fileHost, "C:\\DIR").number, 5);
    EXPECT_FALSE(file.isOpen());
}

// ---------------------------------------------------------------------------
// Appending

TEST_F(Files, OpenAppendCutsAnEndOfFileMarkInTheLast128Bytes) {
    std::string head(200, '.');
    auto withMark = [&](std::size_t at) {
        std::string s = head;
        s[at] = '\x1a';
        return s;
    };
    struct Row {
        const char* name;
        std::string content;
        std::string expected;  // after appending "NEW"
    };
    const Row rows[] = {
        {"no mark", "hello\r\n", "hello\r\nNEW"},
        {"mark at the end", "hello\x1a", "helloNEW"},
        {"mark and what follows", "hello\x1ajunk\x1a", "helloNEW"},
        {"empty file", "", "NEW"},
        {"mark in the window", withMark(100), head.substr(0, 100) + "NEW"},
        {"mark on the window's first byte", withMark(72), head.substr(0, 72) + "NEW"},
        {"mark just before the window kept", withMark(71), withMark(71) + "NEW"},
        {"earlier mark kept", withMark(10), withMark(10) + "NEW"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = "TOLCAP." + std::to_string(++n);
        fs::path p = tmp.write(name, row.content);
        files::TextFile file;
        ASSERT_EQ(file.openAppend(fileHost, "C:\\tolcap." + std::to_string(n)).number, 0);
        EXPECT_EQ(file.write("NEW").number, 0);
        EXPECT_EQ(file.close().number, 0);
        EXPECT_EQ(readFile(p), row.expected);
    }
    files::TextFile file;
    EXPECT_EQ(file.openAppend(fileHost, "C:\\TOLCAP.99").number, 2);
}

TEST_F(Files, AppendCutFailureIsReported) {
    struct Row {
        unsigned call;
        int error;
        const char* left;  // the file afterwards: the cut stands once made
    };
    // open, read the tail, cut, seek to the end
    for (Row row : {Row{1, 5, "log\x1a"}, Row{2, 100, "log\x1a"}, Row{3, 101, "log\x1a"}, Row{4, 5, "log"}}) {
        SCOPED_TRACE(row.call);
        fs::path p = tmp.write("TOLCAP.1", "log\x1a");
        fileHost.failCall(row.call, row.error);
        files::TextFile file;
        EXPECT_EQ(file.openAppend(fileHost, "C:\\TOLCAP.1").number, row.error);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(readFile(p), row.left);
    }
}

}  // namespace
