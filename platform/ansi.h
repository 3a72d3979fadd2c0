// PC text attributes as ANSI terminal colours: one mapping for the emulated
// screen's terminal side and for the chart viewer.
#pragma once

#include <cstdint>
#include <string>

namespace platform::ansi {

// The SGR sequence (ESC [ ... m, starting from a reset) that shows a PC
// attribute: bits 0-3 text colour, 4-6 background, bit 7 blinking when
// blinkMode is true, the bright background half when it is false.
std::string sgr(std::uint8_t attribute, bool blinkMode);

}  // namespace platform::ansi
