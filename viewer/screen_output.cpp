/*
 * Turns screen rows into text, either drawn for a terminal or as plain UTF-8. The whole-screen
 * functions only loop over the single-row ones, which append to the caller's string, so output
 * built row by row has the same bytes.
 */
#include "viewer/screen_output.h"

#include <algorithm>
#include <span>

#include "codec/cp437.h"

namespace viewer {

void appendTerminalRow(std::string& out, const ScreenRow& row, bool blinkMode, std::size_t width, bool colours) {
    static const ScreenRow blanks(screenColumns, TextCell{' ', startAttribute});
    // Starts over at -1 for each row, because the reset below ends the previous row's colours.
    int current = -1;
    process::ansi::appendCells(out, row, blinkMode, current, colours);
    // Filled up to `width` (at most the 80 columns) with blanks.
    for (std::size_t filled = row.size(); filled < width;) {
        // The loop condition keeps this unsigned subtraction from wrapping, and the cap keeps
        // first(n) within the blanks: 30 cells at width 80 take 50 in one pass.
        const std::size_t n = std::min(width - filled, blanks.size());
        process::ansi::appendCells(out, std::span(blanks).first(n), blinkMode, current, colours);
        filled += n;
    }
    if (colours) out += process::ansi::reset;
    out += '\n';
}

std::string terminalText(const DisplayScreen& screen, bool blinkMode, std::size_t width, bool colours) {
    std::string out;
    for (const ScreenRow& row : screen.rows) appendTerminalRow(out, row, blinkMode, width, colours);
    return out;
}

void appendPlainRow(std::string& out, const ScreenRow& row) {
    // Attributes are dropped and trailing blanks stay, as nothing is trimmed or filled here.
    for (const TextCell& cell : row) codec::appendUtf8(out, codec::cp437ToUnicode(cell.character, true));
    out += '\n';
}

std::string plainText(const DisplayScreen& screen) {
    std::string out;
    for (const ScreenRow& row : screen.rows) appendPlainRow(out, row);
    return out;
}

}  // namespace viewer
