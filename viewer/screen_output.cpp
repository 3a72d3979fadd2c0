#include "viewer/screen_output.h"

#include "platform/cp437.h"

namespace viewer {

std::string terminalText(const DisplayScreen& screen, bool blinkMode, std::size_t width, bool colours) {
    std::string out;
    const ScreenRow blanks(width, TextCell{' ', startAttribute});
    for (const ScreenRow& row : screen.rows) {
        int current = -1;
        platform::ansi::appendCells(out, row, blinkMode, current, colours);
        if (row.size() < width) {
            platform::ansi::appendCells(out, std::span(blanks).first(width - row.size()), blinkMode, current,
                                        colours);
        }
        if (colours) out += platform::ansi::reset;
        out += '\n';
    }
    return out;
}

std::string plainText(const DisplayScreen& screen) {
    std::string out;
    for (const ScreenRow& row : screen.rows) {
        for (const TextCell& cell : row) platform::appendUtf8(out, platform::cp437ToUnicode(cell.character, true));
        out += '\n';
    }
    return out;
}

}  // namespace viewer
