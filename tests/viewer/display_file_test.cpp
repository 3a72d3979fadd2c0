#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/display_file.h"

namespace {

// A row as text: "[AA]" wherever the attribute changes (and before the first
// cell), then the characters.
std::string describe(const viewer::ScreenRow& row) {
    std::string out;
    int current = -1;
    for (const viewer::TextCell& cell : row) {
        if (cell.attribute != current) {
            char mark[8];
            std::snprintf(mark, sizeof mark, "[%02X]", cell.attribute);
            out += mark;
            current = cell.attribute;
        }
        out += static_cast<char>(cell.character);
    }
    return out;
}

std::vector<std::string> describe(const viewer::DisplayScreen& screen) {
    std::vector<std::string> rows;
    for (const auto& row : screen.rows) rows.push_back(describe(row));
    return rows;
}

struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;
    std::uint8_t endAttribute = 0x07;
};

const std::string x80(80, 'X');

const std::vector<Case> cases = {
    {"valid code", "@X1FAB", {"[1F]AB"}, 0x1F},
    {"codes change mid line", "A@X4EB@X07C", {"[07]A[4E]B[07]C"}},
    {"lower-case hex digits", "@X1fA@Xc0B", {"[1F]A[C0]B"}, 0xC0},
    {"lower-case x is no code", "@x1FA", {"[07]@x1FA"}},
    {"truncated @X1 at end of file", "A@X1", {"[07]A@X1"}},
    {"@X alone at end of file", "A@X", {"[07]A@X"}},
    {"@ alone at end of file", "A@", {"[07]A@"}},
    {"@X1 before a non-hex digit", "@X1GA", {"[07]@X1GA"}},
    {"@X cut by a line end", "@X1\r\nB", {"[07]@X1", "[07]B"}},
    {"@@ shows both", "@@", {"[07]@@"}},
    {"@@ before a code shows one @", "@@X1FA", {"[07]@[1F]A"}, 0x1F},
    {"code at end of file", "AB@X4E", {"[07]AB"}, 0x4E},
    {"code at end of a line colours the next", "A@X1F\r\nB", {"[07]A", "[1F]B"}, 0x1F},
    {"CR LF ends lines", "A\r\nB\r\n", {"[07]A", "[07]B"}},
    {"LF ends lines", "A\nB\n", {"[07]A", "[07]B"}},
    {"last line without a line end", "A\r\nB", {"[07]A", "[07]B"}},
    {"empty lines", "\r\n\nA", {"", "", "[07]A"}},
    {"lone CR is a character", "A\rB", {"[07]A\rB"}},
    {"CR before CR LF", "A\r\r\nB", {"[07]A\r", "[07]B"}},
    {"@CLS@ clears, attribute stays", "@X1FA\r\nB@CLS@C\r\nD", {"[1F]C", "[1F]D"}, 0x1F},
    {"incomplete @CLS", "@CLS x", {"[07]@CLS x"}},
    {"end-of-file mark ends the file", "A\x1A@X1FB\r\nC", {"[07]A"}},
    {"control bytes are characters", "\x1B[2J\x07", {"[07]\x1B[2J\x07"}},
    {"empty file", "", {}},
    {"80 columns then a line end leave an empty row", x80 + "\r\nY", {"[07]" + x80, "", "[07]Y"}},
    {"81 columns wrap", x80 + "Z\r\nY", {"[07]" + x80, "[07]Z", "[07]Y"}},
    {"80 columns at end of file add no row", x80, {"[07]" + x80}},
    {"codes take no column", "@X1F" + std::string(79, 'X') + "@X07Z", {"[1F]" + std::string(79, 'X') + "[07]Z"}},
};

TEST(ParseDisplayFile, CodesLineEndsAndWrapping) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer::DisplayScreen screen = viewer::parseDisplayFile(c.input);
        EXPECT_EQ(describe(screen), c.rows);
        EXPECT_EQ(screen.attribute, c.endAttribute);
    }
}

TEST(ParseDisplayFile, EveryByteAfterCodesIsACell) {
    // All 256 byte values except line ends, "@" and the end-of-file mark come
    // through unchanged, in order, wrapped at 80 columns.
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\n' && b != '@' && b != 0x1A) bytes.push_back(static_cast<char>(b));
    }
    viewer::DisplayScreen screen = viewer::parseDisplayFile(bytes);
    std::string seen;
    for (const auto& row : screen.rows) {
        EXPECT_LE(row.size(), viewer::screenColumns);
        for (const auto& cell : row) seen.push_back(static_cast<char>(cell.character));
    }
    EXPECT_EQ(seen, bytes);
}

}  // namespace
