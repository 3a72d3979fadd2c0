#include "text/dialects.h"

#include <array>

#include "codec/cp437.h"
#include "process/ansi.h"
#include "records/sauce.h"

namespace text {
namespace {

constexpr std::size_t screenColumns = 80;
constexpr char endOfFileMark = 0x1A;

struct Named {
    Codes codes;
    std::string_view name;
};
constexpr std::array<Named, 5> codesNames{{{Codes::pcboard, "pcboard"},
                                           {Codes::ansi, "ansi"},
                                           {Codes::pipe, "pipe"},
                                           {Codes::ctrlA, "ctrl-a"},
                                           {Codes::plain, "plain"}}};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes a terminal or the line acts on instead of showing them: NUL, ENQ
// (answer-back), BEL to SI (bell, cursor moves, line ends, form feed,
// character sets), DC1 and DC3 (flow control), CAN, SUB (the end-of-file
// mark), ESC (every escape sequence) and DEL. Written as blanks everywhere.
bool terminalControl(std::uint8_t c) {
    return c == 0x00 || c == 0x05 || (c >= 0x07 && c <= 0x0F) || c == 0x11 || c == 0x13 || c == 0x18 ||
           c == 0x1A || c == 0x1B || c == 0x7F;
}

// The control bytes boards act on in every file they print: 01h opens a
// Synchronet Ctrl-A code, 03h a WWIV heart code, 10h (Ctrl-P) a WWIV editor
// colour code. The PCBoard-style board shows them as glyphs.
bool boardControl(std::uint8_t c) { return c == 0x01 || c == 0x03 || c == 0x10; }

// The CP437 feminine ordinal, a small underlined "a", for "@"; the box
// drawing vertical line for "|".
constexpr std::uint8_t shownAt = 0xA6;
constexpr std::uint8_t shownBar = 0xB3;

void appendHex(std::string& out, unsigned nibble) { out += "0123456789ABCDEF"[nibble & 0x0F]; }

void appendTwoDigits(std::string& out, unsigned n) {
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// The code that sets `attribute` whole in the target; "" for plain.
std::string colourCode(Codes codes, std::uint8_t attribute) {
    std::string out;
    const unsigned foreground = attribute & 0x0F;
    const unsigned background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    switch (codes) {
        case Codes::pcboard:
            out.append("@X");
            appendHex(out, attribute >> 4);
            appendHex(out, attribute);
            break;
        case Codes::ansi:
            out.append("\x1b[0");
            if (foreground & 0x08) out += ";1";
            if (blink) out += ";5";
            out += ';';
            appendTwoDigits(out, 30 + static_cast<unsigned>(process::ansi::pcToAnsi[foreground & 0x07]));
            out += ';';
            appendTwoDigits(out, 40 + static_cast<unsigned>(process::ansi::pcToAnsi[background]));
            out += 'm';
            break;
        case Codes::pipe:
            // |00-|15 the foreground, |16-|23 the background; |24-|31 the
            // background with blink (iCE), where the boards have them.
            out.push_back('|');
            appendTwoDigits(out, foreground);
            out += '|';
            appendTwoDigits(out, (blink ? 24 : 16) + background);
            break;
        case Codes::ctrlA:
            // N: normal (light grey on black, no high intensity, no blink);
            // then the foreground letter, H high intensity, I blink, the
            // background digit (ANSI colour order).
            out.append("\x01N\x01");
            out += "KBGCRMYW"[foreground & 0x07];
            if (foreground & 0x08) out += "\x01H";
            if (blink) out += "\x01I";
            if (background != 0) {
                out += '\x01';
                out += static_cast<char>('0' + process::ansi::pcToAnsi[background]);
            }
            break;
        case Codes::plain: break;
    }
    return out;
}

std::string_view clearCode(Codes codes) {
    switch (codes) {
        case Codes::pcboard: return "@CLS@";
        case Codes::ansi:
        case Codes::pipe: return "\x1b[2J\x1b[H";
        case Codes::ctrlA: return "\x01L";
        case Codes::plain: break;
    }
    return "";
}

// What resets the colours before a line end, when a colour other than 07h
// is in force.
std::string resetCode(Codes codes) {
    switch (codes) {
        // The pipe target's reset is ANSI's (.asc files may hold ANSI): a
        // text "|" before it opens no code, as before a line end.
        case Codes::ansi:
        case Codes::pipe: return "\x1b[0m";
        case Codes::ctrlA: return colourCode(codes, 0x07);
        case Codes::pcboard:
        case Codes::plain: break;
    }
    return "";
}

// `endsLine`: a line end or the end of the display follows the text.
void appendText(std::string& out, std::string_view cp437, bool endsLine, const WriteOptions& options) {
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const char next = i + 1 < cp437.size() ? cp437[i + 1] : '\0';
        const bool beforeBlank = i + 1 < cp437.size() ? next == ' ' || next == '-' || next == '=' : endsLine;
        const std::uint8_t byte = literalByte(options.codes, static_cast<std::uint8_t>(cp437[i]), beforeBlank);
        if (options.charset == Charset::utf8) codec::appendUtf8(out, codec::cp437ToUnicode(byte, true));
        else out += static_cast<char>(byte);
    }
}

// The rows a screen of 80 columns holds after the display, from its last
// clear on: a row of 80 characters wraps at once, so a line end after it
// leaves an empty row.
std::size_t rowsShown(const DisplayText& display) {
    std::size_t rows = 0, column = 0;
    bool open = false;
    for (const DisplayPiece& piece : display.pieces()) {
        switch (piece.kind) {
            case DisplayPiece::Kind::text:
                for (std::size_t i = 0; i < piece.text.size(); ++i) {
                    open = true;
                    if (++column == screenColumns) {
                        ++rows;
                        column = 0;
                        open = false;
                    }
                }
                break;
            case DisplayPiece::Kind::lineEnd:
                ++rows;
                column = 0;
                open = false;
                break;
            case DisplayPiece::Kind::clear:
                rows = column = 0;
                open = false;
                break;
            case DisplayPiece::Kind::colour: break;
        }
    }
    return rows + (open ? 1 : 0);
}

}  // namespace

std::optional<Codes> codesNamed(std::string_view name) {
    for (const Named& n : codesNames)
        if (n.name == name) return n.codes;
    return std::nullopt;
}

std::string_view codesName(Codes codes) {
    for (const Named& n : codesNames)
        if (n.codes == codes) return n.name;
    return "";
}

std::string codesNameList() {
    std::string list;
    for (std::size_t i = 0; i < codesNames.size(); ++i) {
        if (i > 0) list += i + 1 == codesNames.size() ? " or " : ", ";
        list += codesNames[i].name;
    }
    return list;
}

std::optional<Charset> charsetNamed(std::string_view name) {
    if (name == "cp437") return Charset::cp437;
    if (name == "utf-8") return Charset::utf8;
    return std::nullopt;
}

std::string_view charsetName(Charset charset) { return charset == Charset::utf8 ? "utf-8" : "cp437"; }

std::string_view fileEnding(Codes codes, Charset charset) {
    const bool utf8 = charset == Charset::utf8;
    switch (codes) {
        case Codes::pcboard: return ".pcb";
        case Codes::ansi: return utf8 ? ".utf8ans" : ".ans";
        case Codes::pipe: return ".asc";
        case Codes::ctrlA: return utf8 ? ".utf8" : ".msg";
        case Codes::plain: return ".txt";
    }
    return "";
}

std::uint8_t literalByte(Codes codes, std::uint8_t byte, bool beforeBlank) {
    if (terminalControl(byte)) return ' ';
    // "@" opens a PCBoard code and a Synchronet @-code.
    if (byte == '@') return shownAt;
    // The @X file is for the PCBoard-style board, which acts on "@" alone.
    if (codes == Codes::pcboard) return byte;
    if (boardControl(byte)) return ' ';
    // "|" opens a pipe code (Mystic, WWIV, Renegade-style boards, ENiGMA½),
    // "%" an ENiGMA½ MCI code, "^" a Renegade-style code, each with the
    // characters after it: before a blank, "-", "=" or a line end none opens
    // one (so a frame of "|---" stays as drawn).
    // Code page 437 has no look-alike of the last two.
    if (beforeBlank && (byte == '|' || byte == '%' || byte == '^')) return byte;
    if (byte == '|') return shownBar;
    if (byte == '%' || byte == '^') return ' ';
    return byte;
}

void DisplayText::text(std::string_view cp437) {
    if (cp437.empty()) return;
    if (!pieces_.empty() && pieces_.back().kind == DisplayPiece::Kind::text) {
        pieces_.back().text.append(cp437);
        return;
    }
    pieces_.push_back(DisplayPiece{DisplayPiece::Kind::text, 0, std::string(cp437)});
}

void DisplayText::colour(std::uint8_t attribute) {
    pieces_.push_back(DisplayPiece{DisplayPiece::Kind::colour, attribute, {}});
}

void DisplayText::lineEnd() { pieces_.push_back(DisplayPiece{DisplayPiece::Kind::lineEnd, 0, {}}); }

void DisplayText::clear() { pieces_.push_back(DisplayPiece{DisplayPiece::Kind::clear, 0, {}}); }

DisplayText readPcboardText(std::string_view bytes) {
    DisplayText display;
    std::size_t i = 0, textStart = 0;
    auto flush = [&](std::size_t end) { display.text(bytes.substr(textStart, end - textStart)); };
    while (i < bytes.size()) {
        const std::string_view rest = bytes.substr(i);
        const char c = rest[0];
        std::size_t taken = 0;
        if (c == endOfFileMark) break;
        if (c == '@' && rest.size() >= 4 && rest[1] == 'X' && hexValue(rest[2]) >= 0 && hexValue(rest[3]) >= 0) {
            flush(i);
            display.colour(static_cast<std::uint8_t>(hexValue(rest[2]) << 4 | hexValue(rest[3])));
            taken = 4;
        } else if (c == '@' && rest.starts_with("@CLS@")) {
            flush(i);
            display.clear();
            taken = 5;
        } else if (c == '\n' || rest.starts_with("\r\n")) {
            flush(i);
            display.lineEnd();
            taken = c == '\n' ? 1 : 2;
        }
        if (taken == 0) {
            ++i;
            continue;
        }
        i += taken;
        textStart = i;
    }
    flush(i);
    return display;
}

std::string writeDisplay(const DisplayText& display, const WriteOptions& options) {
    const Codes codes = options.codes;
    std::string out;
    std::uint8_t attribute = 0x07;  // the colour the display has set
    int written = -1;               // the colour the output has set, -1 none yet
    const std::vector<DisplayPiece>& pieces = display.pieces();
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const DisplayPiece& piece = pieces[p];
        switch (piece.kind) {
            case DisplayPiece::Kind::colour: attribute = piece.attribute; break;
            case DisplayPiece::Kind::text:
                if (written != attribute) {
                    out += colourCode(codes, attribute);
                    written = attribute;
                }
                appendText(out, piece.text,
                           p + 1 == pieces.size() || pieces[p + 1].kind == DisplayPiece::Kind::lineEnd, options);
                break;
            case DisplayPiece::Kind::lineEnd:
                if (codes == Codes::ansi || codes == Codes::pipe ? written != -1 : written != -1 && written != 0x07) {
                    out += resetCode(codes);
                    if (codes == Codes::ansi || codes == Codes::pipe) written = -1;
                    else if (!resetCode(codes).empty()) written = 0x07;
                }
                out += "\r\n";
                break;
            case DisplayPiece::Kind::clear: out += clearCode(codes); break;
        }
    }
    if (codes == Codes::ansi) {
        if (written != -1) out += "\x1b[0m";
        records::SauceRecord sauce;
        sauce.title = options.sauce.title;
        sauce.author = options.sauce.author;
        sauce.group = options.sauce.group;
        sauce.year = options.sauce.year;
        sauce.month = options.sauce.month;
        sauce.day = options.sauce.day;
        sauce.fileSize = static_cast<std::uint32_t>(out.size());
        sauce.width = static_cast<std::uint16_t>(screenColumns);
        const std::size_t rows = rowsShown(display);
        sauce.lines = static_cast<std::uint16_t>(rows < 0xFFFF ? rows : 0xFFFF);
        sauce.iceColours = options.sauce.iceColours;
        sauce.fontName = "IBM VGA";
        out += endOfFileMark;
        const std::array<std::uint8_t, records::SauceRecord::recordSize> record = records::encodeSauceRecord(sauce);
        out.append(record.begin(), record.end());
    }
    return out;
}

}  // namespace text
