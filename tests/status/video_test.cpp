// The video helpers on the in-memory screen.
#include <gtest/gtest.h>

#include <string>

#include "status/video.h"
#include "support/test_console.h"

namespace console = testkit::console;

namespace {

// Text longer than the row is not wrapped. Characters 1 to 79 take their own columns, and
// characters 80 to 89 all land on column 80, where the last one stays.
TEST(WriteAttrText, StopsAdvancingAtTheAreasRightEdge) {
    console::startupForTest(25);
    std::string text;
    // Runs from '"' to 'z', without a space, so each cell shows exactly which character reached
    // it.
    for (int i = 1; i <= 89; ++i) text += static_cast<char>('!' + i);  // 89 distinct characters
    console::setTextAttribute(0x07);
    status::writeAttrText(console::screen(), 0x1F, text);
    for (int column = 1; column <= 79; ++column) {
        EXPECT_EQ(console::cellAt(column, 1).character, static_cast<std::uint8_t>(text[column - 1])) << column;
    }
    EXPECT_EQ(console::cellAt(80, 1).character, static_cast<std::uint8_t>(text[88])) << "the 89th lands on 80";
    EXPECT_EQ(console::cellAt(80, 1).attribute, 0x1F);
    EXPECT_EQ(console::cellAt(1, 2).character, ' ') << "no wrap to the next row";
    EXPECT_EQ(console::cursorScreenColumn(), 80);
    EXPECT_EQ(console::cursorScreenRow(), 1);
    EXPECT_EQ(console::textAttribute(), 0x07) << "the console's attribute is neither used nor changed";
}

// The area is ten columns wide and two rows high, so its position (10, 2) is screen column 20, row
// 6. 'a' is written there, the cursor cannot advance, and 'b' replaces it.
TEST(WriteAttrText, TwoCharactersOnTheLastColumnOfANarrowArea) {
    console::startupForTest(25);
    ASSERT_TRUE(console::setWindow(11, 5, 20, 6));
    console::gotoXY(10, 2);
    status::writeAttrText(console::screen(), 0x4E, "ab");
    EXPECT_EQ(console::cellAt(20, 6).character, 'b');
    EXPECT_EQ(console::cellAt(19, 6).character, ' ');
    EXPECT_EQ(console::cellAt(21, 6).character, ' ');
    EXPECT_EQ(console::whereX(), 10);
}

TEST(WriteAttrText, ControlCharactersAreGlyphsAndAnEmptyTextWritesNothing) {
    console::startupForTest(25);
    // On the bottom row, a line feed acted upon would scroll the screen and be noticed.
    console::gotoXY(1, 25);
    status::writeAttrText(console::screen(), 0x70, "\r\n\x07\x08x");
    EXPECT_EQ(console::rowText(25).substr(0, 5), "\r\n\x07\x08x");
    EXPECT_EQ(console::cursorScreenRow(), 25) << "nothing scrolls";
    EXPECT_EQ(console::rowText(24), std::string(80, ' '));
    EXPECT_EQ(console::whereX(), 6);
    status::writeAttrText(console::screen(), 0x70, "");
    EXPECT_EQ(console::whereX(), 6);
    // The empty text left the cell under the cursor with its old attribute instead of 0x70.
    EXPECT_EQ(console::cellAt(6, 25).attribute, 0x07);
}

TEST(CursorHelpers, ShowAfterHideGivesScanLinesFiveToSix) {
    console::startupForTest(25);
    console::setCursorType(0x00, 0x0D);
    status::hideCursor(console::screen());
    EXPECT_FALSE(console::cursorShape().visible);
    status::showCursor(console::screen());
    console::CursorShape shape = console::cursorShape();
    EXPECT_TRUE(shape.visible);
    EXPECT_EQ(shape.startLine, 5);
    EXPECT_EQ(shape.endLine, 6);
    // The helper's argument works in reverse: true turns blinking off and false turns it on.
    status::setBlinkMode(console::screen(), true);
    EXPECT_FALSE(console::blinkEnabled());
    status::setBlinkMode(console::screen(), false);
    EXPECT_TRUE(console::blinkEnabled());
}

}  // namespace
