// The console services of the program's machine (machine::pc()) as free
// functions, for tests and fuzzers that look at the screen a run drew on. The
// program itself hands its machine down from main.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace machine::console {

using machine::columns;
using machine::Cell;
using machine::CursorShape;
using machine::Window;

// Each wrapper asks pc() again on every call and keeps nothing itself, so all of them act on the
// one screen that machine owns.
inline Screen& screen() { return pc().screen; }

inline void startup() { screen().startup(); }
// Any row count but 50 gives 25 rows, and nothing is presented until a later service draws.
inline void startupForTest(int rows) { screen().startupForTest(rows); }
inline void clearScreen() { screen().clearScreen(); }
inline void writeText(std::string_view cp437) { screen().writeText(cp437); }
// Without an argument this only ends the line.
inline void writeLine(std::string_view cp437 = {}) { screen().writeLine(cp437); }
// A rejected rectangle returns false and leaves the window and cursor as they were.
inline bool setWindow(int left, int top, int right, int bottom) { return screen().setWindow(left, top, right, bottom); }
// Counts from the window's top left corner, while cellAt() and rowText() count from the screen's.
inline void gotoXY(int column, int row) { screen().gotoXY(column, row); }
inline int whereX() { return screen().whereX(); }
inline int whereY() { return screen().whereY(); }
inline int windowBottom() { return screen().windowBottom(); }
inline Window window() { return screen().window(); }
inline std::uint8_t textAttribute() { return screen().textAttribute(); }
inline void setTextAttribute(std::uint8_t attribute) { screen().setTextAttribute(attribute); }
// Goes back to 25 rows even from a 50-row screen.
inline void videoMode3() { screen().videoMode3(); }
inline void flush() { screen().flush(); }
inline int screenRows() { return screen().screenRows(); }
inline int screenColumns() { return screen().screenColumns(); }
inline void setCursorType(std::uint8_t ch, std::uint8_t cl) { screen().setCursorType(ch, cl); }
// Takes its own attribute and leaves both the current one and the cursor position alone.
inline void writeCharAttr(std::uint8_t character, std::uint8_t attribute) {
    screen().writeCharAttr(character, attribute);
}
// The argument is the inverse of blinkEnabled(): true turns blinking off.
inline void setBlinkMode(bool brightBackground) { screen().setBlinkMode(brightBackground); }
inline Cell cellAt(int column, int row) { return screen().cellAt(column, row); }
inline std::string rowText(int row) { return screen().rowText(row); }
inline CursorShape cursorShape() { return screen().cursorShape(); }
inline bool blinkEnabled() { return screen().blinkEnabled(); }
inline int cursorScreenColumn() { return screen().cursorScreenColumn(); }
inline int cursorScreenRow() { return screen().cursorScreenRow(); }

}  // namespace machine::console
