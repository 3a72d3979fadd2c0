#include "viewer/ansi_export.h"

#include <array>

#include "process/ansi.h"
#include "text/dialects.h"
#include "codec/cp437.h"

namespace viewer {
namespace {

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
    const int foreground = 30 + process::ansi::pcToAnsi[attribute & 0x07];
    const int background = 40 + process::ansi::pcToAnsi[(attribute >> 4) & 0x07];
    for (int code : {foreground, background}) {
        s += ';';
        s += static_cast<char>('0' + code / 10);
        s += static_cast<char>('0' + code % 10);
    }
    s += 'm';
    return s;
}

text::DisplayText displayTextOf(const DisplayScreen& screen) {
    text::DisplayText display;
    if (screen.cleared) display.clear();
    for (const ScreenRow& row : screen.rows) {
        std::string characters;
        std::uint8_t attribute = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i == 0 || row[i].attribute != attribute) {
                display.text(characters);
                characters.clear();
                attribute = row[i].attribute;
                display.colour(attribute);
            }
            characters += static_cast<char>(row[i].character);
        }
        display.text(characters);
        // A row of 80 cells wraps there, as it did on the screen.
        if (row.size() < screenColumns) display.lineEnd();
    }
    return display;
}

std::string exportDisplay(const DisplayScreen& screen, text::Codes codes, text::Charset charset,
                          const AnsiArtInfo& info) {
    text::WriteOptions options{codes, charset,
                               {info.title, info.author, info.group, info.year, info.month, info.day, info.iceColours}};
    return text::writeDisplay(displayTextOf(screen), options);
}

std::string ansiArt(const DisplayScreen& screen, const AnsiArtInfo& info) {
    return exportDisplay(screen, text::Codes::ansi, text::Charset::cp437, info);
}

}  // namespace viewer
