#include "process/ansi.h"

#include "codec/cp437.h"

namespace process::ansi {
std::string sgr(std::uint8_t attribute, bool blinkMode) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    const bool high = (attribute & 0x80) != 0;
    const int foreground = fg >= 8 ? 90 + pcToAnsi[fg - 8] : 30 + pcToAnsi[fg];
    const int background = (high && !blinkMode ? 100 : 40) + pcToAnsi[bg];
    // Built in a fixed buffer: at most "ESC[0;97;107;5m", 15 bytes.
    char out[16];
    std::size_t n = 0;
    auto put = [&](char c) { out[n++] = c; };
    auto putNumber = [&](int value) {
        if (value >= 100) put(static_cast<char>('0' + value / 100));
        put(static_cast<char>('0' + value / 10 % 10));
        put(static_cast<char>('0' + value % 10));
    };
    put('\x1b');
    put('[');
    put('0');
    put(';');
    putNumber(foreground);
    put(';');
    putNumber(background);
    if (high && blinkMode) {
        put(';');
        put('5');
    }
    put('m');
    return std::string(out, n);
}

void appendCells(std::string& out, std::span<const TextCell> cells, bool blinkMode, int& current,
                 bool colours) {
    for (const TextCell& cell : cells) {
        if (colours && current != cell.attribute) {
            out += sgr(cell.attribute, blinkMode);
            current = cell.attribute;
        }
        codec::appendUtf8(out, codec::cp437ToUnicode(cell.character, true));
    }
}

}  // namespace process::ansi
