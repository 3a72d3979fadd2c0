#include "viewer/ansi_export.h"

#include <array>

#include "process/ansi.h"
#include "codec/cp437.h"
#include "records/sauce.h"

namespace viewer {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
using process::ansi::pcToAnsi;

// The bytes a terminal or the line acts on instead of showing them: NUL, ENQ
// (answer-back), BEL to SI (bell, cursor moves, form feed, character sets),
// DC1 and DC3 (XON/XOFF flow control), CAN, SUB, ESC and DEL. They are
// written as blanks; the other control bytes are the CP437 glyphs ANSI art
// shows for them.
bool terminalControl(std::uint8_t c) {
    return c == 0x00 || c == 0x05 || (c >= 0x07 && c <= 0x0F) || c == 0x11 || c == 0x13 || c == 0x18 ||
           c == 0x1A || c == 0x1B || c == 0x7F;
}

// One code point from the front of `utf8`; 0xFFFD for a malformed sequence.
char32_t takeCodePoint(std::string_view& utf8) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
    std::uint8_t lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > utf8.size()) {
        utf8.remove_prefix(1);
        return 0xFFFD;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            utf8.remove_prefix(1);
            return 0xFFFD;
        }
        code = code << 6 | (byte(i) & 0x3F);
    }
    utf8.remove_prefix(length);
    return code;
}

}  // namespace

std::string sauceText(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        char32_t code = takeCodePoint(utf8);
        char byte = '?';
        for (unsigned c = 0x20; c <= 0xFF; ++c) {
            if (c != 0x7F && codec::cp437ToUnicode(static_cast<std::uint8_t>(c), true) == code) {
                byte = static_cast<char>(c);
                break;
            }
        }
        out += byte;
    }
    return out;
}

std::string ansiArtSgr(std::uint8_t attribute) {
    std::string s = "\x1b[0";
    if (attribute & 0x08) s += ";1";
    if (attribute & 0x80) s += ";5";
    // Two-digit codes, appended a character at a time.
    const int foreground = 30 + pcToAnsi[attribute & 0x07];
    const int background = 40 + pcToAnsi[(attribute >> 4) & 0x07];
    for (int code : {foreground, background}) {
        s += ';';
        s += static_cast<char>('0' + code / 10);
        s += static_cast<char>('0' + code % 10);
    }
    s += 'm';
    return s;
}

std::string ansiArt(const DisplayScreen& screen, const AnsiArtInfo& info) {
    std::string out;
    if (screen.cleared) out += "\x1b[2J\x1b[H";
    int current = -1;  // the attribute in force, -1 after a reset
    for (const ScreenRow& row : screen.rows) {
        for (const TextCell& cell : row) {
            if (current != cell.attribute) {
                out += ansiArtSgr(cell.attribute);
                current = cell.attribute;
            }
            out += static_cast<char>(terminalControl(cell.character) ? ' ' : cell.character);
        }
        if (row.size() < screenColumns) {
            if (current != -1) out += "\x1b[0m";
            out += "\r\n";
            current = -1;
        }
    }
    if (current != -1) out += "\x1b[0m";
    records::SauceRecord sauce;
    sauce.title = info.title;
    sauce.author = info.author;
    sauce.group = info.group;
    sauce.year = info.year;
    sauce.month = info.month;
    sauce.day = info.day;
    sauce.fileSize = static_cast<std::uint32_t>(out.size());
    sauce.width = static_cast<std::uint16_t>(screenColumns);
    sauce.lines = static_cast<std::uint16_t>(screen.rows.size() < 0xFFFF ? screen.rows.size() : 0xFFFF);
    sauce.iceColours = info.iceColours;
    sauce.fontName = "IBM VGA";
    out += endOfFileMark;
    std::array<std::uint8_t, records::SauceRecord::recordSize> record = records::encodeSauceRecord(sauce);
    out.append(record.begin(), record.end());
    return out;
}

}  // namespace viewer
