#include "platform/ansi.h"

#include "platform/cp437.h"

namespace platform::ansi {
namespace {
// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

std::string sgr(std::uint8_t attribute, bool blinkMode) {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    bool high = (attribute & 0x80) != 0;
    std::string s = "\x1b[0;";
    s += std::to_string(fg >= 8 ? 90 + pcToAnsi[fg - 8] : 30 + pcToAnsi[fg]);
    if (high && !blinkMode) {
        s += ";" + std::to_string(100 + pcToAnsi[bg]);
    } else {
        s += ";" + std::to_string(40 + pcToAnsi[bg]);
    }
    if (high && blinkMode) s += ";5";
    s += "m";
    return s;
}

void appendCells(std::string& out, std::span<const TextCell> cells, bool blinkMode, int& current) {
    for (const TextCell& cell : cells) {
        if (current != cell.attribute) {
            out += sgr(cell.attribute, blinkMode);
            current = cell.attribute;
        }
        appendUtf8(out, cp437ToUnicode(cell.character, true));
    }
}

}  // namespace platform::ansi
