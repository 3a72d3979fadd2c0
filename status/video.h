// The status bar's video operations over the PC BIOS video services: cursor
// visibility, the meaning of attribute bit 7, and text written with its own
// attribute at the cursor.
#pragma once

#include <cstdint>

#include <string_view>

#include "machine/screen.h"

namespace status {

void hideCursor(machine::Screen& screen);                           // cursor type CH 26h, CL 07h: off, scan lines 6-7
void showCursor(machine::Screen& screen);                           // cursor type CH 05h, CL 06h: on, scan lines 5-6
void setBlinkMode(machine::Screen& screen, bool brightBackground);  // false: bit 7 blinks

// Writes each character with `attribute` at the cursor and moves the cursor
// one column right within the text area; at the area's right edge the move is
// refused, so the remaining characters land on the last column. Characters
// are glyphs (CR, LF, BEL, BS included); nothing scrolls or wraps, and the
// console's text attribute is neither used nor changed. At most 255
// characters are written, as the kit's texts hold no more.
void writeAttrText(machine::Screen& screen, std::uint8_t attribute, std::string_view text);

}  // namespace status
