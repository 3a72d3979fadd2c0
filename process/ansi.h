// PC text cells as ANSI terminal output: one drawing for the emulated screen's
// terminal side and for the chart viewer. Attributes map to the 16 colours,
// blink or bright background, characters to UTF-8 glyphs of code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace process::ansi {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
inline constexpr int pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR sequence (ESC [ ... m, starting from a reset) that shows a PC
// attribute: bits 0-3 text colour, 4-6 background, bit 7 blinking when
// blinkMode is true, the bright background half when it is false.
std::string sgr(std::uint8_t attribute, bool blinkMode);

struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
};

// Appends the cells as glyphs, emitting an SGR sequence only where the
// attribute changes. `current` carries the attribute in force between calls
// (-1: unknown, so the first cell always sets it). Without `colours` only the
// glyphs go out and `current` is left alone.
void appendCells(std::string& out, std::span<const TextCell> cells, bool blinkMode, int& current,
                 bool colours = true);

// Resets attributes (ESC [ 0 m).
inline constexpr const char* reset = "\x1b[0m";

}  // namespace process::ansi
