// The shown screen as output: ANSI colour for a terminal, plain UTF-8 text
// for a pipe or a file.
#pragma once

#include <cstddef>
#include <string>

#include "viewer/display_file.h"

namespace viewer {

// Terminal drawing: every row through the shared cell drawing, filled with
// blanks of attribute 07h up to `width` cells (0: no fill) so the picture
// stands on the PC's black screen whatever the terminal's own colours are.
// Attributes are reset before every line end, so scrolling never spreads a
// background colour, and the text ends with the cursor on the line below the
// last row. blinkMode: attribute bit 7 blinks (the PC's default), otherwise it
// selects the bright backgrounds. Without `colours` (NO_COLOR) the same rows
// go out with no colour sequences at all.
std::string terminalText(const DisplayScreen& screen, bool blinkMode, std::size_t width, bool colours = true);
// One row of it, appended to `out`.
void appendTerminalRow(std::string& out, const ScreenRow& row, bool blinkMode, std::size_t width, bool colours);

// Plain text: the characters of every row in UTF-8, one LF per row, no codes
// and no control bytes (00h-1Fh show as their PC glyphs).
std::string plainText(const DisplayScreen& screen);
// One row of it, appended to `out`.
void appendPlainRow(std::string& out, const ScreenRow& row);

}  // namespace viewer
