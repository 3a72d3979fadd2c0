// The in-memory screen: text areas, cursor, text output, BIOS video services.
#include <gtest/gtest.h>

#include <string>

#include "support/test_console.h"

namespace console = testkit::console;

namespace {

// Cuts the first n characters from a screen row. Rows count from 1 at the top of the screen,
// whatever text area is set.
std::string rowStart(int row, std::size_t n) { return console::rowText(row).substr(0, n); }

TEST(ConsoleWindow, RefusesRequestsThatDoNotFitTheScreen) {
    struct Case {
        const char* name;
        int rows, left, top, right, bottom;
        bool accepted;
    };
    // Edges are 1-based and inclusive, so 80 and the row count are the last values accepted and 0
    // is refused. The same bottom row of 50 passes or fails depending on the screen height.
    const Case cases[] = {
        {"whole 25-row screen", 25, 1, 1, 80, 25, true},
        {"status bar rows", 25, 1, 3, 80, 25, true},
        {"one cell", 25, 80, 25, 80, 25, true},
        {"50 rows on a 25-row screen", 25, 1, 1, 80, 50, false},
        {"text area to 50 on a 25-row screen", 25, 1, 3, 80, 50, false},
        {"50 rows on a 50-row screen", 50, 1, 3, 80, 50, true},
        {"column 0", 25, 0, 1, 80, 25, false},
        {"column 81", 25, 1, 1, 81, 25, false},
        {"row 0", 25, 1, 0, 80, 25, false},
        {"left after right", 25, 10, 1, 9, 25, false},
        {"top after bottom", 25, 1, 10, 80, 9, false},
    };
    for (const Case& c : cases) {
        console::startupForTest(c.rows);
        // A known area and an off-corner cursor come first, so that a refused request can be seen
        // to change neither. The area ends at row 20 and so fits both screen heights.
        console::setWindow(1, 5, 80, 20);
        console::gotoXY(4, 6);
        bool accepted = console::setWindow(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        console::Window w = console::window();
        if (c.accepted) {
            EXPECT_EQ(w.left, c.left) << c.name;
            EXPECT_EQ(w.top, c.top) << c.name;
            EXPECT_EQ(w.right, c.right) << c.name;
            EXPECT_EQ(w.bottom, c.bottom) << c.name;
            // An accepted request also moves the cursor to the top left corner of the new area.
            EXPECT_EQ(console::cursorScreenColumn(), c.left) << c.name;
            EXPECT_EQ(console::cursorScreenRow(), c.top) << c.name;
        } else {
            // The area and the cursor stay as they were.
            EXPECT_EQ(w.top, 5) << c.name;
            EXPECT_EQ(w.bottom, 20) << c.name;
            // whereX and whereY count from the area's corner, so this is still the position set
            // before the refused request.
            EXPECT_EQ(console::whereX(), 4) << c.name;
            EXPECT_EQ(console::whereY(), 6) << c.name;
        }
    }
}

TEST(ConsoleCursor, MovesWithinTheAreaOnlyAndReadsRelativeToIt) {
    console::startupForTest(25);
    ASSERT_TRUE(console::setWindow(1, 3, 80, 25));
    // Coordinates are relative to the area: row 18 of an area that starts at screen row 3 is
    // screen row 3 + 18 - 1 = 20.
    console::gotoXY(5, 18);
    EXPECT_EQ(console::cursorScreenColumn(), 5);
    EXPECT_EQ(console::cursorScreenRow(), 20);
    EXPECT_EQ(console::whereX(), 5);
    EXPECT_EQ(console::whereY(), 18);
    EXPECT_EQ(console::windowBottom(), 25);

    // The area is 80 columns by 23 rows, so 24 is the first row outside it. A bad coordinate makes
    // the whole move void; it is not clamped, and the valid half is not applied either.
    for (auto [column, row] : {std::pair{5, 0}, {5, -1}, {0, 1}, {81, 1}, {1, 24}, {1, 99}}) {
        console::gotoXY(column, row);
        EXPECT_EQ(console::cursorScreenRow(), 20) << column << "," << row;
        EXPECT_EQ(console::cursorScreenColumn(), 5) << column << "," << row;
    }
    // The far corner is still inside: row 23 of the area is screen row 25.
    console::gotoXY(80, 23);
    EXPECT_EQ(console::cursorScreenRow(), 25);
    EXPECT_EQ(console::cursorScreenColumn(), 80);
}

TEST(ConsoleText, WritesInTheAttributeWrapsAndScrollsInsideTheArea) {
    console::startupForTest(25);
    console::writeCharAttr('B', 0x1E);  // row 1 stays untouched by the scrolling below
    // Three rows, 3 to 5. After two lines the cursor is on row 5; the 80 characters fill it and
    // one scroll follows, which drops "first", lifts "second" to row 3 and the x row to row 4, and
    // leaves row 5 for the "y".
    ASSERT_TRUE(console::setWindow(1, 3, 80, 5));
    console::setTextAttribute(0x1F);
    console::writeLine("first");
    console::writeLine("second");
    console::writeText(std::string(80, 'x'));  // fills row 5 and wraps: the area scrolls
    console::writeText("y");

    EXPECT_EQ(console::cellAt(1, 1).character, 'B');
    EXPECT_EQ(rowStart(3, 6), "second");
    EXPECT_EQ(console::rowText(4), std::string(80, 'x'));
    EXPECT_EQ(rowStart(5, 2), "y ");
    EXPECT_EQ(console::cellAt(1, 5).attribute, 0x1F);
    EXPECT_EQ(console::cellAt(2, 5).attribute, 0x1F) << "the scrolled-in row is blank in the text attribute";
    EXPECT_EQ(console::cursorScreenColumn(), 2);
    EXPECT_EQ(console::cursorScreenRow(), 5);
}

TEST(ConsoleText, ControlCharactersActAsOnTheDosConsole) {
    console::startupForTest(25);
    // The area starts at column 11, which is why the row text is compared from index 10.
    ASSERT_TRUE(console::setWindow(11, 1, 30, 25));
    // X replaces the a, giving "Xbc" with the cursor on column 12. The line feed keeps that
    // column, so Y lands there on row 2. Two backspaces go from column 13 to 11, where Z is
    // written, and the cursor ends on column 12, which is 2 within the area.
    console::writeText("abc\rX");       // CR: back to the area's left column
    console::writeText("\nY");          // LF: one row down, same column
    console::writeText("\b\bZ");        // BS: left, never past the area's edge
    console::writeText("\x07");         // BEL: no cell
    EXPECT_EQ(console::rowText(1).substr(10, 3), "Xbc");
    EXPECT_EQ(console::rowText(2).substr(10, 3), "ZY ");
    EXPECT_EQ(console::whereX(), 2);
    EXPECT_EQ(console::whereY(), 2);
}

TEST(ConsoleText, ClearScreenFillsTheAreaWithTheAttributeAndHomes) {
    console::startupForTest(25);
    // Written to row 1 before the area is narrowed, so it must outlive the clear.
    console::writeText("keep");
    ASSERT_TRUE(console::setWindow(1, 3, 80, 25));
    console::writeText("gone");
    console::setTextAttribute(0x4E);
    console::clearScreen();
    EXPECT_EQ(rowStart(1, 4), "keep");
    EXPECT_EQ(rowStart(3, 4), "    ");
    EXPECT_EQ(console::cellAt(80, 25).attribute, 0x4E);
    // Outside the area the cells keep their old attribute as well as their text.
    EXPECT_EQ(console::cellAt(1, 1).attribute, 0x07);
    EXPECT_EQ(console::cursorScreenRow(), 3);
    EXPECT_EQ(console::cursorScreenColumn(), 1);
}

TEST(ConsoleVideo, CursorTypeBlinkModeAndCharacterWrite) {
    console::startupForTest(50);
    console::gotoXY(10, 40);
    // Carriage return is stored here as a plain cell value, unlike in writeText, where it moves
    // the cursor.
    console::writeCharAttr(0x0D, 0x9C);
    EXPECT_EQ(console::cellAt(10, 40).character, 0x0D);
    EXPECT_EQ(console::cellAt(10, 40).attribute, 0x9C);
    EXPECT_EQ(console::cursorScreenColumn(), 10) << "service 09h does not move the cursor";

    console::setCursorType(0x26, 0x07);
    EXPECT_FALSE(console::cursorShape().visible);
    EXPECT_EQ(console::cursorShape().startLine, 6);
    EXPECT_EQ(console::cursorShape().endLine, 7);
    console::setCursorType(0x05, 0x06);
    EXPECT_TRUE(console::cursorShape().visible);
    EXPECT_EQ(console::cursorShape().startLine, 5);
    EXPECT_EQ(console::cursorShape().endLine, 6);

    EXPECT_TRUE(console::blinkEnabled());
    // The argument is the reverse of the state read back: true turns blinking off, false turns it
    // on.
    console::setBlinkMode(true);
    EXPECT_FALSE(console::blinkEnabled());
    console::setBlinkMode(false);
    EXPECT_TRUE(console::blinkEnabled());
}

TEST(ConsoleVideo, VideoMode3GivesAClearedWholeScreenOf25Rows) {
    // Every property the mode set has to restore is first moved off its default: height, area,
    // attribute, text, cursor shape and blinking.
    console::startupForTest(50);
    ASSERT_TRUE(console::setWindow(1, 3, 80, 50));
    console::setTextAttribute(0x1F);
    console::writeText("old");
    console::setCursorType(0x26, 0x07);
    console::setBlinkMode(true);
    console::videoMode3();
    EXPECT_EQ(console::screenRows(), 25);
    EXPECT_EQ(console::windowBottom(), 25);
    EXPECT_EQ(console::textAttribute(), 0x07);
    EXPECT_EQ(rowStart(3, 3), "   ");
    EXPECT_TRUE(console::cursorShape().visible);
    EXPECT_TRUE(console::blinkEnabled());
    // Row 1 rather than 3 shows that the old text area is gone too.
    EXPECT_EQ(console::cursorScreenRow(), 1);
}

}  // namespace
