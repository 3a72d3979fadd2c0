// The PC text screen: an 80-column screen of 25 or 50 rows in memory
// (character and PC attribute per cell), the DOS console services on it and
// the BIOS video services (interrupt 10h). After each service the console
// backend is given the changes: a plain stream gets the console text, a
// terminal a drawing of the cells. Tests inspect the memory.
//
// Coordinates are 1-based. The text area (window) is given in screen
// coordinates; the cursor is read and moved relative to it, as the DOS console
// does it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "machine/backends.h"
#include "process/ansi.h"

namespace machine {

constexpr int columns = 80;

using Cell = process::ansi::TextCell;  // character ' ' and attribute 07h by default

struct Window {
    int left, top, right, bottom;  // screen coordinates
};

struct CursorShape {
    std::uint8_t startLine = 6, endLine = 7;
    bool visible = true;
};

class Screen {
public:
    Screen() { reset(25); }
    // A blank screen of `rows` (25 or 50) in attribute 07h with the whole
    // screen as text area, the cursor home with the default shape, blinking
    // attribute bit 7.
    void reset(int rows);

    // Console start-up: the screen is shown on `console` from now on, which
    // begins and chooses the number of rows; the screen starts blank and is
    // drawn.
    void startup(std::unique_ptr<ConsoleBackend> console);
    // In-memory screen only, no console: for tests. rows is 25 or 50.
    void startupForTest(int rows);

    void clearScreen();                      // clears the text area in the current attribute, cursor to its top left
    void writeText(std::string_view cp437);  // at the cursor, wrapping and scrolling in the area
    void writeLine(std::string_view cp437 = {});
    // Writes text from outside (a path, a file name) where every byte is a
    // glyph: CR, LF, BEL, ESC and NUL are shown, not acted on, on the screen
    // and in the plain stream alike.
    void writeGlyphs(std::string_view cp437);
    // Sets the text area in screen coordinates; a request that does not fit
    // the screen is ignored (returns false). An accepted one homes the cursor.
    bool setWindow(int left, int top, int right, int bottom);
    void gotoXY(int column, int row);  // within the area; ignored outside it
    int whereX() const;                // cursor column within the area
    int whereY() const;                // cursor row within the area
    int windowBottom() const { return area_.bottom; }  // the area's bottom row, in screen rows
    Window window() const { return area_; }
    std::uint8_t textAttribute() const { return attribute_; }
    void setTextAttribute(std::uint8_t attribute) { attribute_ = attribute; }
    // Video mode 3 (80x25 colour text): 25 rows, cleared in attribute 07h,
    // whole screen as area, cursor home with the default shape, blinking
    // attribute bit 7.
    void videoMode3();
    void flush();  // pushes pending host output
    // Ends the console: the terminal is left as it was found, the stream
    // flushed. Idempotent.
    void shutdown();
    int screenRows() const { return rows_; }
    int screenColumns() const { return columns; }

    // BIOS video (interrupt 10h).
    void setCursorType(std::uint8_t ch, std::uint8_t cl);                // service 01h: CH bit 5 hides
    void writeCharAttr(std::uint8_t character, std::uint8_t attribute);  // service 09h, CX = 1, no cursor move
    void setBlinkMode(bool brightBackground);                            // service 1003h

    // Read-back of the in-memory screen.
    Cell cellAt(int column, int row) const;  // screen coordinates
    std::string rowText(int row) const;      // 80 CP437 characters of a screen row
    CursorShape cursorShape() const { return shape_; }
    bool blinkEnabled() const { return blink_; }  // true: attribute bit 7 blinks
    int cursorScreenColumn() const { return x_; }
    int cursorScreenRow() const { return y_; }

private:
    static constexpr int maxRows = 50;

    Cell& cell(int column, int row);
    void markDirty(int row, int first, int last);
    void markAllDirty();
    void putCell(int column, int row, std::uint8_t character, std::uint8_t attribute);
    void fill(const Window& w, std::uint8_t attribute);
    void scrollArea();
    void lineFeed();
    void putText(std::string_view cp437);
    void present();
    void streamText(std::string_view cp437, bool controlGlyphs = false);

    int rows_ = 25;
    std::array<Cell, columns * maxRows> cells_{};
    Window area_{1, 1, columns, 25};
    int x_ = 1, y_ = 1;  // cursor, screen coordinates
    std::uint8_t attribute_ = 0x07;
    CursorShape shape_{};
    bool blink_ = true;
    std::array<DirtySpan, maxRows + 1> dirty_{};  // by screen row
    std::unique_ptr<ConsoleBackend> console_;     // null: shown nowhere
};

}  // namespace machine
