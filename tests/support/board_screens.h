// What a caller's 80-column screen shows when a board prints a file: a
// decoder per target, written from the boards' own documentation and apart
// from the display writer. Each target's decoder is a table of the code
// families the boards that print its files act on (a family is a small
// interpreter: PCBoard @ codes, ANSI escape sequences, pipe codes, ENiGMA½
// % codes, Renegade ^ codes, Synchronet Ctrl-A, WWIV heart and Ctrl-P codes,
// the terminal's control bytes), so a caller's byte that would open any of
// them shows up as a change of colour, cursor, screen or text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/dialects.h"

namespace testkit {

struct ScreenCell {
    std::uint8_t glyph = ' ';  // code page 437
    std::uint8_t attribute = 0x07;
    bool operator==(const ScreenCell&) const = default;
};

struct DecodedScreen {
    std::vector<std::vector<ScreenCell>> rows;  // from the last clear on, the cells written in each row
    bool cursorMoved = false;  // a code put the cursor elsewhere than text and line ends do
    int clears = 0;            // codes that cleared the whole screen
    bool cleared = false;      // a code cleared a part of the screen (a line, the rest of it)
    bool expanded = false;     // a code stood for other text (a user's field, a macro) or acted otherwise
    std::vector<std::string> acted;  // each code acted on but colours, line ends and whole clears, for messages

    // The rows as they stand, each trimmed of trailing blanks of attribute 07h.
    std::vector<std::vector<ScreenCell>> trimmedRows() const;
};

// The screen after `bytes`, shown from an empty screen with attribute 07h,
// read as the target's files are read (up to an end-of-file mark 1Ah).
DecodedScreen decodeScreen(std::string_view bytes, text::Codes codes, text::Charset charset);

// A row's glyphs as text (code page 437 bytes), for messages.
std::string glyphsOf(const std::vector<ScreenCell>& row);

// The screen as an @X display file (rows ended by CR LF), for pictures.
std::string screenAsPcboard(const DecodedScreen& screen);

}  // namespace testkit
