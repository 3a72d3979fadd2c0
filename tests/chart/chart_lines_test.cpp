// The chart's lines as they stand in the file: header, rows and footer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_file.h"
#include "chart/rank_rows.h"
#include "chart/node_totals.h"
#include "support/node_stats_builder.h"
#include "support/user_record_builder.h"

namespace {

// Goes from the raw bytes of a user record through UserRecord to the ranking entry, so the row
// tests cover the decoding of the fields as well as their layout.
chart::RankEntry entryOf(const testkit::UserRecordBuilder& b) {
    return chart::rankEntryFrom(records::UserRecord(b.bytes()));
}

// Colour codes taken out: the visible text of a line.
std::string withoutCodes(std::string line, const chart::ColourCodes& codes) {
    for (std::size_t k = 1; k <= chart::ColourCodes::count; ++k) {
        std::string code(codes(k));
        // An empty code has to be skipped: find("") succeeds at once and erasing zero characters
        // changes nothing, so the loop below would never end.
        if (code.empty()) continue;
        for (auto at = line.find(code); at != std::string::npos; at = line.find(code)) line.erase(at, code.size());
    }
    return line;
}

// Fills the codes from the front and leaves the rest empty. The array counts from 0 while the call
// operator counts from 1, so texts[0] is read back as codes(1). No more than ColourCodes::count
// texts may be given.
chart::ColourCodes codesOf(std::vector<std::string> texts) {
    chart::ColourCodes c;
    for (std::size_t k = 0; k < texts.size(); ++k) c.codes[k].assign(texts[k]);
    return c;
}

TEST(ChartLines, HeaderWithDefaultCodes) {
    auto codes = chart::defaultColourCodes();
    auto lines = chart::chartHeaderLines(codes);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "@CLS@");
    const std::string& title = lines[1];
    // After the four bytes of the code come 46 visible characters: 13 for the program's name and
    // version, then 33 blanks. The two bytes checked next therefore start at offset 50.
    EXPECT_EQ(title.substr(0, 4 + 46), "@X13Tallyrow v1.0" + std::string(33, ' '));
    EXPECT_EQ(title.substr(50, 2), "\xDD\xB0");
    EXPECT_EQ(title.substr(title.size() - 4), "@X05");
    // The visible title is 79 columns wide; the code in front and the one behind add four bytes
    // each and take no room on the screen.
    EXPECT_EQ(title.size(), 4u + 79u + 4u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "  No# Name/Handle           Home/Group                 Up!Bytes   Files Calls @X01 ");
    EXPECT_EQ(lines[4], std::string(79, '='));
}

TEST(ChartLines, HeaderWordsStandOverTheRowColumns) {
    auto codes = chart::defaultColourCodes();
    // Columns can only be counted once the codes are out, since each one takes bytes in the line
    // but no column.
    std::string header = withoutCodes(chart::chartHeaderLines(codes)[3], codes);
    ASSERT_EQ(header.size(), 79u);
    // 1-based columns: "No#" 3-5, "Name/Handle" from 7, "Home/Group" from
    // 29, "Up!Bytes" ends at 63, "Files" at 71, "Calls" at 77.
    EXPECT_EQ(header.substr(2, 3), "No#");
    EXPECT_EQ(header.substr(6, 11), "Name/Handle");
    EXPECT_EQ(header.substr(28, 10), "Home/Group");
    // Words over right-aligned numbers are placed by their last column. "Up!Bytes" ends at column
    // 63 and has 8 letters, so it starts at offset 63 - 8 = 55.
    EXPECT_EQ(header.substr(63 - 8, 8), "Up!Bytes");
    EXPECT_EQ(header.substr(71 - 5, 5), "Files");
    EXPECT_EQ(header.substr(77 - 5, 5), "Calls");
}

// The last two rows overfill their fields. Names are cut to 21 characters and locations to 22;
// 1234567890 bytes lose the leading digit and show as ".234.567.890", 123456 files show as
// "123.45" and 1234 calls as "123".
TEST(ChartLines, RowsWithDefaultCodes) {
    auto codes = chart::defaultColourCodes();
    struct Case {
        std::size_t slot;
        testkit::UserRecordBuilder user;
        std::string line;
    } cases[] = {
        {1, testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
         "  @X03 1@X01. @X07SYSOP                 HOME                      1.234.567      12     7"},
        {2, testkit::UserRecordBuilder().name("TOM").upBytes(100),
         "  @X03 2@X01. @X07TOM                                                   100       0     0"},
        {10,
         testkit::UserRecordBuilder()
             .name("A VERY LONG NAME THAT GOES ON")
             .location("THE GROUP").upBytes(999).upFiles(123456).calls(1234),
         "  @X0310@X01. @X07A VERY LONG NAME THAT THE GROUP                       999  123.45   123"},
        {11, testkit::UserRecordBuilder().name(std::string(30, 'N')).location(std::string(30, 'L'))
                 .upBytes(1234567890).upFiles(1234567).calls(5),
         "  @X0311@X01. @X07" + std::string(21, 'N') + " " + std::string(22, 'L') + " .234.567.890  123.45     5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        std::string line = chart::rankRowLine(c.slot, entryOf(c.user), codes);
        EXPECT_EQ(line, c.line);
        // The width holds for short and overlong values alike: 2 blanks, 2 for the rank, 2 for the
        // point and blank, 21 + 1 for the name, 22 + 1 for the location, then 12, 8 and 6 for the
        // numbers, 77 in all.
        EXPECT_EQ(withoutCodes(line, codes).size(), 77u);
    }
}

TEST(ChartLines, ControlBytesInUserTextsShowAsBlanks) {
    // Every byte a terminal or the BBS acts on (00h-1Fh, 7Fh) shows as a
    // blank, in place, so the row keeps its columns; 80h-9Fh are CP437
    // letters (Ç, ü, é, ...) and stay.
    struct Case {
        // These are std::string because one name begins with a NUL byte. Some literals in the
        // table are split, as in "\x1A" "END", since a hex escape would otherwise take the
        // following E as a further digit.
        std::string name;
        std::string location;
        std::string shownName;
        std::string shownLocation;
    } cases[] = {
        {"EVIL\r\nTWIN", "TOWN\x1A" "END", "EVIL  TWIN", "TOWN END"},  // line ends, end-of-file mark
        {"\x1B[2J\x1B[HPWNED", "HOME", " [2J [HPWNED", "HOME"},
        {"TOM", "\x1B]2;owned\x07", "TOM", " ]2;owned "},
        {"A\tB\tC", "\x0C\x08\x08X", "A B C", "   X"},
        {"\x16\x01" "A\x19" "B", "DEL\x7F", "  A B", "DEL "},
        {std::string("\0NUL", 4), "\x80\x81\x9A\x9F", " NUL", "\x80\x81\x9A\x9F"},
    };
    const auto codes = chart::defaultColourCodes();
    // With every code empty a row consists of its visible columns alone, which lets the byte loop
    // below use fixed offsets.
    const chart::ColourCodes none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownName);
        auto user = testkit::UserRecordBuilder().name(c.name).location(c.location).upBytes(5);
        std::string expected = "  @X03 1@X01. @X07";
        // The padding is worked out from the shown text, so a blank that stands for a control byte
        // counts as one column like any letter.
        expected += c.shownName + std::string(21 - c.shownName.size(), ' ') + " ";
        expected += c.shownLocation + std::string(22 - c.shownLocation.size(), ' ') + " ";
        expected += "           5       0     0";
        EXPECT_EQ(chart::rankRowLine(1, entryOf(user), codes), expected);
    }
    // Each single byte below 20h and DEL, in name and location alike.
    for (int b = 0; b < 0x100; ++b) {
        std::string text = "AZ";
        // The byte goes between two letters, so a blank put in its place cannot be mistaken for
        // the padding after the text.
        text.insert(text.begin() + 1, static_cast<char>(b));
        auto user = testkit::UserRecordBuilder().name(text).location(text).upBytes(5);
        const std::string bare = chart::rankRowLine(1, entryOf(user), none);
        // An ASSERT, because the checks below index into the row. The name starts at offset 6 and
        // the location at 28, so the inserted bytes stand at 7 and 29.
        ASSERT_EQ(bare.size(), 77u) << b;
        const bool blank = b < 0x20 || b == 0x7F;
        // "@" is the one printable byte that changes, to A6h; all others from 20h up, except 7Fh,
        // must come through as they are.
        const char shown = blank ? ' ' : (b == '@' ? '\xA6' : static_cast<char>(b));
        EXPECT_EQ(bare[7], shown) << "name byte " << b;
        EXPECT_EQ(bare[29], shown) << "location byte " << b;
    }
}

// Each "@" is replaced whether or not a full code follows it. "@X1FRED" would otherwise read as
// the code @X1F and the text "RED", and a bare "@X" at the end of a field could join with what
// comes after it.
TEST(ChartLines, CodesInUserTextsShowAsText) {
    // Whatever a caller typed, no "@" of a name or location reaches the
    // display file: the row holds only the chart's own nine codes.
    struct Case {
        const char* name;
        const char* location;
        const char* shownName;
        const char* shownLocation;
    } cases[] = {
        {"@X1FRED", "HOME", "\xA6" "X1FRED", "HOME"},
        {"@CLS@", "@PAUSE@", "\xA6" "CLS\xA6", "\xA6" "PAUSE\xA6"},
        {"j@ck", "a@b.example", "j\xA6" "ck", "a\xA6" "b.example"},
        {"ENDS @X", "@X0", "ENDS \xA6" "X", "\xA6" "X0"},
    };
    const auto codes = chart::defaultColourCodes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = testkit::UserRecordBuilder().name(c.name).location(c.location).upBytes(5);
        const std::string line = chart::rankRowLine(1, entryOf(user), codes);
        std::string expected = "  @X03 1@X01. @X07";
        expected += c.shownName + std::string(21 - std::string(c.shownName).size(), ' ') + " ";
        expected += c.shownLocation + std::string(22 - std::string(c.shownLocation).size(), ' ') + " ";
        expected += "           5       0     0";
        EXPECT_EQ(line, expected);
        // Once the chart's own codes are out, an "@" that is left could only have come from the
        // name or the location.
        const std::string bare = withoutCodes(line, codes);
        EXPECT_EQ(bare.find('@'), std::string::npos) << bare;
    }
}

TEST(ChartLines, EmptyCodesLeaveNoTraceInRows) {
    // Only codes 1 to 3 are set. The header line ends with code 3 and shows @X3D, while the row
    // shows no code, so its @X01 under the defaults is code 9 and not code 3, though both have the
    // same default.
    auto codes = codesOf({"@X1F", "@X2E", "@X3D"});
    auto user = testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7);
    EXPECT_EQ(chart::rankRowLine(1, entryOf(user), codes),
              "   1. SYSOP                 HOME                      1.234.567      12     7");
    EXPECT_EQ(chart::chartHeaderLines(codes)[3],
              "  No# Name/Handle           Home/Group                 Up!Bytes   Files Calls @X3D ");
}

// Adds the nodes up from their encoded bytes through decodeNodeStats, so the footer tests need no
// bbsN.dat files.
chart::NodeTotals totalsOf(std::vector<testkit::NodeStatsBuilder> nodes) {
    chart::NodeTotals t;
    for (const auto& n : nodes) t.add(records::decodeNodeStats(n.bytes()));
    return t;
}

TEST(ChartLines, FooterWithDefaultCodes) {
    auto totals = totalsOf({testkit::NodeStatsBuilder()
                                .weekUpBytes(1234567).weekUpFiles(12).weekDnBytes(98765432)
                                .weekDnFiles(4321).weekCalls(345).monthCalls(1500)});
    std::vector<std::string> expected = {
        "@X01|-------------------------------------------------------------- - -- -  ------|",
        "@X01| @X05Total Upload/Week@X04: @X03   <1.234.567@X05 Bytes@X04 / @X03   <12@X05 Files@X05    "
        "Calls/Week@X04: @X03  <345@X01 |",
        "@X01| @X05Total Dnload/Week@X04: @X03  <98.765.432@X05 Bytes@X04 / @X03<4.321@X05 Files@X05   "
        "Calls/Month@X04: @X03<1.500@X01 |",
        "@X01|------  - -- - --------------------------------------------------------------'",
        "\xA7@X07",
    };
    auto codes = chart::defaultColourCodes();
    auto lines = chart::footerLines(totals, codes);
    EXPECT_EQ(lines, expected);
    // The four lines of the frame are 79 columns wide without their codes. The fifth is only the
    // closing mark with its colour code, so the loop stops before it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(withoutCodes(lines[i], codes).size(), 79u) << "line " << i + 1;
}

// The upload line's numbers without codes, in the order bytes, files, calls.
std::string uploadNumbers(const chart::NodeTotals& t) {
    // Without codes the numbers of the upload line stand at fixed offsets: 21 for the 13 places of
    // bytes, 43 for the 6 of files and 71 for the 6 of calls.
    std::string line = chart::footerLines(t, codesOf({}))[1];
    return line.substr(21, 13) + "|" + line.substr(43, 6) + "|" + line.substr(71, 6);
}

TEST(ChartLines, FooterNumbers) {
    struct Case {
        const char* name;
        std::vector<testkit::NodeStatsBuilder> nodes;
        std::string numbers;
    } cases[] = {
        {"all zero", {testkit::NodeStatsBuilder()}, "           <0|    <0|    <0"},
        {"a full width pushes the mark out",
         {testkit::NodeStatsBuilder().weekUpBytes(1234567890).weekUpFiles(12345).weekCalls(99999)},
         "1.234.567.890|12.345|99.999"},
        {"files cut to 8 before grouping", {testkit::NodeStatsBuilder().weekUpFiles(1234567)}, "           <0|234.56|    <0"},
        {"two nodes add up",
         {testkit::NodeStatsBuilder().weekUpBytes(1000).weekUpFiles(1).weekCalls(2),
          testkit::NodeStatsBuilder().weekUpBytes(234).weekUpFiles(2).weekCalls(3)},
         "       <1.234|    <3|    <5"},
        // 32-bit sums would wrap to 0; 64-bit sums show the true value.
        {"a sum beyond 32 bits keeps its value",
         {testkit::NodeStatsBuilder().weekUpBytes(2147483647), testkit::NodeStatsBuilder().weekUpBytes(2147483647),
          testkit::NodeStatsBuilder().weekUpBytes(2)},
         "4.294.967.296|    <0|    <0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uploadNumbers(totalsOf(c.nodes)), c.numbers);
    }
}

TEST(ChartLines, FooterDownloadLineUsesTheDownloadFields) {
    // The upload figure of 1 is there to be left out: the download line must show only 5, 6 and 7.
    auto totals = totalsOf({testkit::NodeStatsBuilder().weekDnBytes(5).weekDnFiles(6).monthCalls(7).weekUpBytes(1)});
    std::string line = chart::footerLines(totals, codesOf({}))[2];
    EXPECT_EQ(line, "| Total Dnload/Week:            <5 Bytes /     <6 Files   Calls/Month:     <7 |");
}

// The download line sums each of its three figures over the nodes, and only
// its own fields: every node holds other values in the upload fields.
TEST(ChartLines, FooterDownloadLineAddsUpOverNodes) {
    // In the first row the sums are 1000 + 234 = 1.234 bytes, 20 + 3 = 23 files and 300 + 45 = 345
    // calls. An upload field read by mistake would bring in 9 + 8 = 17 instead.
    struct Case {
        const char* name;
        std::vector<testkit::NodeStatsBuilder> nodes;
        std::string line;
    } cases[] = {
        {"two nodes",
         {testkit::NodeStatsBuilder().weekDnBytes(1000).weekDnFiles(20).monthCalls(300).weekUpBytes(9).weekUpFiles(9)
              .weekCalls(9),
          testkit::NodeStatsBuilder().weekDnBytes(234).weekDnFiles(3).monthCalls(45).weekUpBytes(8).weekUpFiles(8)
              .weekCalls(8)},
         "| Total Dnload/Week:        <1.234 Bytes /    <23 Files   Calls/Month:   <345 |"},
        {"the second node alone",
         {testkit::NodeStatsBuilder().weekUpBytes(5), testkit::NodeStatsBuilder().weekDnBytes(7).weekDnFiles(8)
              .monthCalls(9)},
         "| Total Dnload/Week:            <7 Bytes /     <8 Files   Calls/Month:     <9 |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chart::footerLines(totalsOf(c.nodes), codesOf({}))[2], c.line);
    }
}

TEST(ChartLines, Banner) {
    auto lines = chart::bannerLines();
    // Must hold before the lines are indexed: 0 and 7 are empty, 1 to 6 form the picture and 8 is
    // the text line.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[7], "");
    // Only the length of the 16 characters after "By " is checked, not what they say.
    EXPECT_EQ(lines[8].size(), 17u + 16u);
    EXPECT_EQ(lines[8].substr(0, 17), "Tallyrow v1.0 By ");
    const std::string blocks = "\xDB\xDF\xDC\xDD\xDE\xB0\xB2";
    for (std::size_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        // Each picture line is one character shorter than the line above it, from 28 for the first
        // down to 23 for the sixth.
        EXPECT_EQ(lines[i].size(), 29 - i);
        EXPECT_EQ(lines[i].back(), ' ');
        EXPECT_EQ(lines[i].find_first_not_of(blocks + " "), std::string::npos);
        // The check before it would also pass for a line of blanks alone, so each line must hold
        // at least one of the block bytes.
        EXPECT_NE(lines[i].find_first_of(blocks), std::string::npos);
    }
}

}  // namespace
