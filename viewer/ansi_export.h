// The shown screen as an ANSI art file, for BBS software and art viewers that
// show ANSI rather than "@X" codes: code page 437 bytes, CR LF line ends, SGR
// colour sequences, the end-of-file mark 1Ah and a SAUCE record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/dialects.h"
#include "viewer/display_file.h"

namespace viewer {

struct AnsiArtInfo {
    std::string title, author, group;  // SAUCE texts, code page 437
    unsigned year = 0, month = 0, day = 0;
    bool iceColours = false;  // what the SAUCE record tells viewers about bit 7
};

// The shown screen as display text: a clear when the display file cleared
// the screen, then each row's runs of one attribute, a line end after every
// row shorter than 80 cells (a full row wraps there, as on the screen).
text::DisplayText displayTextOf(const DisplayScreen& screen);

// The screen in a board's codes (text/dialects.h), the SAUCE texts from
// `info` for the ANSI target.
std::string exportDisplay(const DisplayScreen& screen, text::Codes codes, text::Charset charset,
                          const AnsiArtInfo& info);

// The file: ESC[2J ESC[H when the display file cleared the screen, then every
// row's cells, each attribute change as one SGR sequence starting from a reset
// (bold for text colours 8-F, blink for attribute bit 7, 30-37 and 40-47 for
// the colours), the attributes reset before every CR LF. A row of 80 cells
// gets no line end: the cursor wraps there, as it did on the screen. Every
// byte a terminal or a board printing the file acts on is written as its
// stand-in (text::literalByte), so no text of the display file can move the
// cursor, start a sequence or open a board's code for a caller. After the data: 1Ah, then the SAUCE record
// (80 columns, the number of rows, font "IBM VGA").
std::string ansiArt(const DisplayScreen& screen, const AnsiArtInfo& info);

// UTF-8 text (a command-line argument) as code page 437 for the SAUCE texts:
// each character as its CP437 byte, "?" where CP437 has none (and for control
// characters and malformed bytes).
std::string sauceText(std::string_view utf8);

// The SGR sequence of an attribute in an ANSI art file, e.g. ESC[0;1;5;34;42m
// for 0AEh.
std::string ansiArtSgr(std::uint8_t attribute);

}  // namespace viewer
