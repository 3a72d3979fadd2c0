// The SAUCE record against the offsets and widths of the SAUCE 00 layout,
// written out here as literals so a slip in the field table shows.
#include <gtest/gtest.h>

#include <string>

#include "records/sauce.h"

namespace {

// Cuts width bytes out of the record, zeros included, so padding can be compared as well as text.
// The caller must keep off + width within 128; the font name at 106 with width 22 ends exactly
// there.
std::string text(const std::array<std::uint8_t, 128>& r, std::size_t off, std::size_t width) {
    return std::string(r.begin() + static_cast<std::ptrdiff_t>(off), r.begin() + static_cast<std::ptrdiff_t>(off + width));
}

TEST(SauceRecord, EveryFieldAtItsOffset) {
    records::SauceRecord s;
    s.title = "Weekly chart";
    s.author = "Sysop";
    s.group = "The Back Room BBS";
    s.year = 2026;
    s.month = 3;
    s.day = 7;
    // Four different bytes make the byte order visible: the low byte comes first, so the record
    // holds 04 03 02 01.
    s.fileSize = 0x01020304;
    s.width = 80;
    // 0115h needs both bytes of its field and is stored as 15 01, just as 80 is stored as 50 00.
    s.lines = 0x0115;
    s.fontName = "IBM VGA";
    std::array<std::uint8_t, 128> r = records::encodeSauceRecord(s);
    EXPECT_EQ(text(r, 0, 7), "SAUCE00");
    // Titles, authors and groups are filled up with blanks, here 12 characters and 23 blanks for
    // 35. The font name further down is filled with zeros instead.
    EXPECT_EQ(text(r, 7, 35), "Weekly chart" + std::string(23, ' '));
    EXPECT_EQ(text(r, 42, 20), "Sysop" + std::string(15, ' '));
    EXPECT_EQ(text(r, 62, 20), "The Back Room BBS   ");
    EXPECT_EQ(text(r, 82, 8), "20260307");
    EXPECT_EQ(text(r, 90, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(r[94], 1);  // character
    EXPECT_EQ(r[95], 1);  // ANSi
    EXPECT_EQ(text(r, 96, 4), std::string("\x50\x00\x15\x01", 4));
    EXPECT_EQ(text(r, 100, 4), std::string(4, '\0'));
    EXPECT_EQ(r[104], 0);  // no comment block
    EXPECT_EQ(r[105], 0);  // iCE colours off
    EXPECT_EQ(text(r, 106, 22), "IBM VGA" + std::string(15, '\0'));

    s.iceColours = true;
    EXPECT_EQ(records::encodeSauceRecord(s)[105], 1);
}

TEST(SauceRecord, TextsAreCutToTheirFieldsAndTheFontNameStaysTerminated) {
    records::SauceRecord s;
    s.title = std::string(40, 'T');
    s.author = std::string(25, 'A');
    s.group = std::string(21, 'G');
    s.fontName = std::string(30, 'F');
    s.year = 12026;  // only four digits have room
    std::array<std::uint8_t, 128> r = records::encodeSauceRecord(s);
    EXPECT_EQ(text(r, 7, 35), std::string(35, 'T'));
    EXPECT_EQ(text(r, 42, 20), std::string(20, 'A'));
    EXPECT_EQ(text(r, 62, 20), std::string(20, 'G'));
    // The year keeps its last four digits, 12026 becoming 2026. Month and day were not set and are
    // written as zeros, so the date still takes eight characters.
    EXPECT_EQ(text(r, 82, 8), "20260000");
    // Of the 22 bytes just 21 take characters, since the last one has to stay zero as the
    // terminator.
    EXPECT_EQ(text(r, 106, 22), std::string(21, 'F') + '\0');

    // An unset font name leaves its field all zeros, without the blanks that fill the other texts.
    records::SauceRecord none;
    EXPECT_EQ(text(records::encodeSauceRecord(none), 106, 22), std::string(22, '\0'));
}

}  // namespace
