// Console and PC video services. The program writes code page 437 text to an
// in-memory 80-column screen of 25 or 50 rows (character and PC attribute per
// cell). The host side is either a plain UTF-8 stream (standard output is not
// a terminal: only console text output reaches it) or a live drawing of the
// screen on the terminal. Tests inspect the in-memory screen.
//
// Coordinates are 1-based. The text area (window) is given in screen
// coordinates; the cursor is read and moved relative to it, as the DOS console
// does it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console {

constexpr int columns = 80;

// Console start-up: chooses the host side from standard output, the number of
// rows from the terminal or TALLYROW_ROWS (25 or 50), starts a blank screen
// with the whole screen as text area, and has shutdown() run at every exit.
void startup();
// In-memory screen only, no host output: for tests. rows is 25 or 50.
void startupForTest(int rows);

void clearScreen();                      // clears the text area in the current attribute, cursor to its top left
void writeText(std::string_view cp437);  // at the cursor, wrapping and scrolling in the area
void writeLine(std::string_view cp437 = {});
// Sets the text area in screen coordinates; a request that does not fit the
// screen is ignored (returns false). An accepted one homes the cursor.
bool setWindow(int left, int top, int right, int bottom);
void gotoXY(int column, int row);  // within the area; ignored outside it
int whereX();                      // cursor column within the area
int whereY();                      // cursor row within the area
int windowBottom();                // the area's bottom row, in screen rows
struct Window {
    int left, top, right, bottom;  // screen coordinates
};
Window window();
std::uint8_t textAttribute();
void setTextAttribute(std::uint8_t attribute);
// Video mode 3 (80x25 colour text): 25 rows, cleared in attribute 07h, whole
// screen as area, cursor home with the default shape, blinking attribute bit 7.
void videoMode3();
void flush();                      // pushes pending host output
int screenRows();
int screenColumns();

// BIOS video (interrupt 10h).
void setCursorType(std::uint8_t ch, std::uint8_t cl);               // service 01h: CH bit 5 hides
void writeCharAttr(std::uint8_t character, std::uint8_t attribute); // service 09h, CX = 1, no cursor move
void setBlinkMode(bool brightBackground);                           // service 1003h

// Read-back of the in-memory screen (tests, the terminal drawing).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
};
Cell cellAt(int column, int row);               // screen coordinates
std::string rowText(int row);                   // 80 CP437 characters of a screen row
struct CursorShape {
    std::uint8_t startLine = 6, endLine = 7;
    bool visible = true;
};
CursorShape cursorShape();
bool blinkEnabled();                            // true: attribute bit 7 blinks
int cursorScreenColumn();
int cursorScreenRow();

// Ends the console: on a terminal the cursor is made visible, attributes
// reset, terminal settings restored and the cursor put on the line below the
// last text; the plain stream is flushed. Idempotent.
void shutdown();

}  // namespace platform::console
