// tallyrow-top's list in every board's codes, proved by decoding: each
// target's file, read by a decoder of the boards that print it
// (support/board_screens.h), shows the @X file's screen; hostile handles
// change no colour, no cursor and no screen in any target, and show the
// stand-ins the guide's table names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "records/sauce.h"
#include "support/board_screens.h"
#include "support/docs_tables.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "text/dialects.h"
#include "top/top_bbs.h"

namespace {

using text::Charset;
using text::Codes;

struct Target {
    Codes codes;
    Charset charset;
};

const std::vector<Target> targets{
    {Codes::pcboard, Charset::cp437}, {Codes::pcboard, Charset::utf8}, {Codes::ansi, Charset::cp437},
    {Codes::ansi, Charset::utf8},     {Codes::pipe, Charset::cp437},   {Codes::pipe, Charset::utf8},
    {Codes::ctrlA, Charset::cp437},   {Codes::ctrlA, Charset::utf8},   {Codes::plain, Charset::cp437},
    {Codes::plain, Charset::utf8},
};

std::string nameOf(const Target& t) {
    return std::string(text::codesName(t.codes)) + " " + std::string(text::charsetName(t.charset));
}

// The list in the target's codes, from a run of tallyrow-top.
std::string listIn(const toptest::TopBbs& bbs, const Target& t, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--codes", std::string(text::codesName(t.codes)), "--charset",
                                  std::string(text::charsetName(t.charset))};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("1");
    args.push_back("list.out");
    const testkit::RunResult run = bbs.top(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return testkit::readFile(bbs.dir.path() / "list.out");
}

std::string pcboardList(const toptest::TopBbs& bbs, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = extra;
    args.push_back("1");
    args.push_back("list.pcb");
    const testkit::RunResult run = bbs.top(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return testkit::readFile(bbs.dir.path() / "list.pcb");
}

// Requires `screen` to be `reference` (glyphs only for plain text) with no
// code acted on but colours.
void expectSameScreen(const testkit::DecodedScreen& screen, const testkit::DecodedScreen& reference, Codes codes) {
    EXPECT_FALSE(screen.cursorMoved);
    EXPECT_FALSE(screen.cleared);
    // Plain text has no clear: the list's own is left out there.
    EXPECT_EQ(screen.clears, codes == Codes::plain ? 0 : reference.clears);
    EXPECT_FALSE(screen.expanded);
    for (const std::string& what : screen.acted) ADD_FAILURE() << "acted on " << what;
    const auto rows = screen.trimmedRows();
    const auto expected = reference.trimmedRows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto glyphs = [&](const std::vector<testkit::ScreenCell>& row) {
            std::string text = testkit::glyphsOf(row);
            // Without colours a row's trailing blanks cannot show.
            if (codes == Codes::plain) text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };
        EXPECT_EQ(glyphs(rows[r]), glyphs(expected[r])) << "row " << r;
        if (codes != Codes::plain) {
            EXPECT_TRUE(rows[r] == expected[r]) << "colours of row " << r;
        }
    }
}

void ordinaryUsers(const toptest::TopBbs& bbs) {
    bbs.setUsers({{.name = "SYSOP", .upBytes = 5000000, .upFiles = 30, .calls = 90, .location = "The Back Room"},
                  {.name = "M\x99WE", .upBytes = 120000, .upFiles = 4, .calls = 12, .location = "K\x94ln"},
                  {.name = "NIGHT OWL", .upBytes = 80000, .upFiles = 2, .calls = 7, .location = "50% off"},
                  {.name = "TOM", .upBytes = 100, .calls = 1}});
    testkit::NodeStatsBuilder().weekUpBytes(5120100).weekUpFiles(36).weekCalls(110).writeTo(bbs.data() /
                                                                                           "bbs1.dat");
}

// A SAUCE record for the sysop's header art.
std::string headerSauce() {
    records::SauceRecord sauce;
    sauce.title = "Top art";
    sauce.author = "The Sysop";
    sauce.group = "Night Owls";
    sauce.year = 2026, sauce.month = 12, sauce.day = 24;
    sauce.width = 80, sauce.lines = 2;
    const auto record = records::encodeSauceRecord(sauce);
    return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

TEST(BoardCodes, EveryTargetShowsTheScreenOfTheAtXFile) {
    toptest::TopBbs bbs;
    ordinaryUsers(bbs);
    // Bright and blinking colours too, from TALROW.INI.
    for (const std::string& ini : {std::string(), std::string("@X1F\r\n@X9E\r\n@X19\r\n@XCB\r\n@X70\r\n@X0E\r\n@X8C\r\n"
                                                              "@X3B\r\n@X19\r\n")}) {
        SCOPED_TRACE(ini.empty() ? "default codes" : "TALROW.INI codes");
        if (!ini.empty()) bbs.dir.write("TALROW.INI", ini);
        // The sysop's art too: an ANSI header (bright, blink, reverse, a
        // cursor move, a SAUCE record), an @X footer and a row template with
        // the sysop's own codes, framed where no board reads a code.
        bbs.dir.write("head.ans", std::string("\x1b[1;33;44m TOP UPLOADERS \x1b[0;31m|-- 100% --| \x1b[5;47mblink\r\n"
                                              "\x1b[7m reversed \x1b[0m\x1b[10Cafter a move\r\n") +
                                      "\x1A" + headerSauce());
        bbs.dir.write("foot.pcb", "@X1EEnd of the list @X4F | @X07 see you @XCB! \r\n");
        const std::vector<std::string> art{"--header", "head.ans", "--footer", "foot.pcb", "--row",
                                           "@X0E{rank:>2}@X07. {name:21} @X3F{value:>12}@X07 {move} = {location:14}"};
        for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--by", "ratio", "--top", "3"}, art}) {
            const testkit::DecodedScreen reference =
                testkit::decodeScreen(pcboardList(bbs, extra), Codes::pcboard, Charset::cp437);
            ASSERT_GE(reference.rows.size(), 10u);
            if (extra == art) {
                std::string shown;
                for (const auto& row : reference.trimmedRows()) shown += testkit::glyphsOf(row) + "\n";
                for (const char* part : {"TOP UPLOADERS", "          after a move", "see you", "SYSOP"})
                    EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
            }
            for (const Target& t : targets) {
                SCOPED_TRACE(nameOf(t));
                const std::string file = listIn(bbs, t, extra);
                expectSameScreen(testkit::decodeScreen(file, t.codes, t.charset), reference, t.codes);
                // The ANSI art carries the header's SAUCE texts and the list's rows.
                if (t.codes == Codes::ansi && extra == art) {
                    const auto sauce = records::findSauceRecord(file);
                    ASSERT_TRUE(sauce);
                    EXPECT_EQ(sauce->title, "Top art");
                    EXPECT_EQ(sauce->author, "The Sysop");
                    EXPECT_EQ(sauce->lines, reference.rows.size());
                    EXPECT_EQ(std::count(file.begin(), file.end(), '\x1A'), 1);
                }
            }
        }
    }
}

TEST(BoardCodes, WrongCodesOrCharsetsAreRefused) {
    toptest::TopBbs bbs;
    ordinaryUsers(bbs);
    bbs.dir.write("out.pcb", "OLD");
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Row> rows{
        {{"--codes", "ctrla", "1", "out.pcb"}, "--codes takes pcboard, ansi, pipe, ctrl-a or plain, not 'ctrla'"},
        {{"--codes=", "1", "out.pcb"}, "--codes takes"},
        {{"--charset", "utf8", "1", "out.pcb"}, "--charset takes cp437 or utf-8, not 'utf8'"},
        {{"1", "out.pcb", "--codes"}, "needs a value"},
        {{"--json", "--codes", "ansi", "1", "out.pcb"}, "not with --json"},
        {{"--charset=utf-8", "--json", "1", "out.pcb"}, "not with --json"},
    };
    for (const Row& row : rows) {
        const testkit::RunResult run = bbs.top(row.args);
        EXPECT_EQ(run.exitCode, 64) << row.message;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    }
}

TEST(BoardCodes, ThePcboardTargetIsTodaysFileByteForByte) {
    toptest::TopBbs bbs;
    ordinaryUsers(bbs);
    EXPECT_EQ(listIn(bbs, {Codes::pcboard, Charset::cp437}), pcboardList(bbs));
}

// The guide's table: the stand-in of each byte in each target.
std::map<std::string, std::map<std::uint8_t, std::uint8_t>> standInTable() {
    const std::vector<std::string> columns{"pcboard", "ansi", "pipe", "ctrl-a", "plain"};
    std::map<std::string, std::map<std::uint8_t, std::uint8_t>> table;
    const auto rows = testkit::docTableCells("docs/top-lists.md", "#### Codes in each board's files");
    EXPECT_GE(rows.size(), 9u);
    auto hexOf = [](const std::string& cell, std::size_t at) {
        return static_cast<std::uint8_t>(std::stoi(cell.substr(at, 2), nullptr, 16));
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.size(), 7u) << row[0];
        if (row.size() != 7) continue;
        // The bytes: `XX` or `XX`-`YY`, one or more.
        std::vector<std::uint8_t> bytes;
        const std::string& first = row[0];
        for (std::size_t at = first.find('`'); at != std::string::npos; at = first.find('`', at + 4)) {
            const std::uint8_t from = hexOf(first, at + 1);
            std::uint8_t to = from;
            if (first.compare(at + 3, 2, "`-") == 0) {
                to = hexOf(first, at + 6);
                at += 5;
            }
            for (unsigned b = from; b <= to; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
        }
        EXPECT_FALSE(bytes.empty()) << first;
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (std::uint8_t b : bytes) table[columns[c]][b] = hexOf(row[2 + c], 1);
    }
    return table;
}

TEST(BoardCodes, TheWriterKeepsTheGuidesTableOfStandIns) {
    const auto table = standInTable();
    for (const Target& t : targets) {
        const std::string column(text::codesName(t.codes));
        ASSERT_TRUE(table.count(column)) << column;
        const auto& standIns = table.at(column);
        for (unsigned b = 0; b < 0x100; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const auto listed = standIns.find(byte);
            const std::uint8_t expected = listed != standIns.end() ? listed->second : byte;
            EXPECT_EQ(text::literalByte(t.codes, byte), expected) << column << " byte " << b;
        }
        // Before a blank, "-", "=" or a line end a bar, a percent sign or a
        // caret opens no code and stays.
        for (char c : {'|', '%', '^'})
            EXPECT_EQ(text::literalByte(t.codes, static_cast<std::uint8_t>(c), true), static_cast<std::uint8_t>(c));
    }
}

// The hostile handles: each would open a code on some board or terminal.
const std::vector<std::string> hostileHandles{
    "|[J",        "|@N",          "%IP",        "%UN",          "\x01L",      "@X1F",      "\x1b[2J",
    "^[",         "^[[2J",        "|[2J",       "|CL",          "|[X01",      "|[Y05ab",   "|07",
    "|16|31Red",  "|#5",          "|&1",        "|!A",          "|$D10=",     "|k|w",      "||07",
    "\x03" "4",   "\x10" "A",     "\x01" "[",   "\x01" "H",     "@CLS@",      "@USER@",    "@@X1F",
    "^1^2",       "%%UN",         "%UN%",       "\x1b[H",       "\x0c",       "\x08\x08x", "a|",
    "|-=|",       "50% |",        "\x1b" "c",   "|PI|DE",       "\x7f",      "%CL",       "%F#",
    "@A",         "@1F@",         "\x01Z",      "\x01\"x",     "|[0",
};

// The name and the location as the list shows them in the target: the
// guide's stand-ins, a bar, percent sign or caret before a blank or "-" or
// "=" as it is, a control byte as a blank (the list's own rule).
std::string shownIn(const std::string& handle, const std::map<std::uint8_t, std::uint8_t>& standIns) {
    std::string shown;
    for (std::size_t i = 0; i < handle.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(handle[i]);
        // Padded to the column with blanks, so a last byte stands before one.
        const char next = i + 1 < handle.size() ? handle[i + 1] : ' ';
        const bool beforeBlank = next == ' ' || next == '-' || next == '=';
        if (b < 0x20 || b == 0x7F) shown += ' ';
        else if (b == '@') shown += static_cast<char>(standIns.at(b));
        else if ((b == '|' || b == '%' || b == '^') && beforeBlank) shown += static_cast<char>(b);
        else if (const auto it = standIns.find(b); it != standIns.end()) shown += static_cast<char>(it->second);
        else shown += static_cast<char>(b);
    }
    return shown;
}

std::string hexOf(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x21 && b < 0x7F) {
            out += c;
        } else {
            out += "<";
            out += digits[b >> 4];
            out += digits[b & 0x0F];
            out += ">";
        }
    }
    return out;
}

// The row of rank 1: its rank at columns 2-4.
std::size_t firstRankRow(const testkit::DecodedScreen& screen) {
    for (std::size_t r = 0; r < screen.rows.size(); ++r)
        if (const std::string row = testkit::glyphsOf(screen.rows[r]); row.size() > 5 && row.compare(2, 3, " 1.") == 0)
            return r;
    ADD_FAILURE() << "no row of rank 1";
    return 0;
}

// Every handle is a user of its own (name and location), ranked in the
// table's order; the reference list has the names the guide's table gives
// them in the target.
TEST(BoardCodes, HostileHandlesChangeNoColourCursorOrScreen) {
    const auto table = standInTable();
    toptest::TopBbs hostile, shown;
    for (const Target& t : targets) {
        SCOPED_TRACE(nameOf(t));
        const auto& standIns = table.at(std::string(text::codesName(t.codes)));
        std::vector<toptest::User> hostileUsers, shownUsers;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < hostileHandles.size(); ++i) {
            const std::string& handle = hostileHandles[i];
            expected.push_back(shownIn(handle, standIns));
            const auto upBytes = static_cast<std::int32_t>(1000 - i);
            hostileUsers.push_back({.name = handle, .upBytes = upBytes, .location = handle});
            shownUsers.push_back({.name = expected.back(), .upBytes = upBytes, .location = expected.back()});
        }
        hostile.setUsers(hostileUsers);
        shown.setUsers(shownUsers);
        const std::vector<std::string> all{"--top", "99"};
        const testkit::DecodedScreen screen = testkit::decodeScreen(listIn(hostile, t, all), t.codes, t.charset);
        const testkit::DecodedScreen reference = testkit::decodeScreen(listIn(shown, t, all), t.codes, t.charset);
        expectSameScreen(screen, reference, t.codes);
        EXPECT_TRUE(reference.acted.empty());
        // Each row shows the stand-ins, name and location in the row text's
        // colour.
        const std::size_t first = firstRankRow(screen);
        ASSERT_GE(screen.rows.size(), first + hostileHandles.size());
        for (std::size_t i = 0; i < hostileHandles.size(); ++i) {
            SCOPED_TRACE("handle " + hexOf(hostileHandles[i]));
            const std::vector<testkit::ScreenCell>& cells = screen.rows[first + i];
            const std::string row = testkit::glyphsOf(cells);
            EXPECT_EQ(row.substr(6, expected[i].size()), expected[i]);
            EXPECT_EQ(row.substr(28, expected[i].size()), expected[i]);
            for (std::size_t c = 6; c < 50; ++c) {
                if (t.codes != Codes::plain) {
                    EXPECT_EQ(cells[c].attribute, cells[6].attribute) << "column " << c;
                }
            }
        }
    }
}

}  // namespace
