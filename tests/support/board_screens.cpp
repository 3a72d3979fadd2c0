#include "support/board_screens.h"

#include <cctype>

#include "codec/cp437.h"

namespace testkit {
namespace {

constexpr std::size_t columns = 80;

// The code families, as the boards' documentation describes them.
enum Family : unsigned {
    ansiEscape = 1 << 0,     // ESC [ parameters final: SGR colours, cursor, erase (every terminal)
    atCodes = 1 << 1,        // PCBoard @X<bg><fg>, @CLS@ and @MACRO@; Synchronet @CODE@; Wildcat @<bg><fg>@
    pipeCodes = 1 << 2,      // |00-|31 colours; |XX Mystic MCI; |[ cursor (Mystic, WWIV); |@ |# WWIV; |x Celerity
    percentCodes = 1 << 3,   // ENiGMA½ %XX MCI codes (two capitals), Renegade's %XX (%UN, %CL, %D1, %F#)
    caretCodes = 1 << 4,     // Renegade-style ^0-^9 colours, ^[ as ESC
    ctrlACodes = 1 << 5,     // Synchronet 01h + attribute or command letter
    heartCodes = 1 << 6,     // WWIV 03h + colour digit
    ctrlPCodes = 1 << 7,     // WWIV 10h (Ctrl-P) + colour character
    terminalBytes = 1 << 8,  // BEL, BS, TAB, VT, FF, SO, SI, ... as a terminal acts on them
    renegadeAt = 1 << 9,     // Renegade's older MCI codes: "@" and one letter or digit (@A the user's name)
};

// The families each target's files meet: the @X file is the PCBoard-style
// board's; the others are printed by several boards (.ans by all of them,
// .asc by Synchronet and Mystic, .msg by Synchronet and WWIV, plain text by
// any), each through its whole code interpreter.
unsigned familiesOf(text::Codes codes) {
    if (codes == text::Codes::pcboard) return ansiEscape | atCodes | terminalBytes;
    return ansiEscape | atCodes | pipeCodes | percentCodes | caretCodes | ctrlACodes | heartCodes | ctrlPCodes |
           terminalBytes | renegadeAt;
}

// One character of the file: an ASCII or control byte a code may be made
// of, or a glyph that only shows (a character beyond ASCII).
struct Unit {
    std::uint8_t byte = 0;
    bool glyphOnly = false;
};

constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int hexDigit(const Unit& u) {
    if (u.glyphOnly) return -1;
    const char c = static_cast<char>(u.byte);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

class Decoder {
public:
    Decoder(std::vector<Unit> units, unsigned families) : units_(std::move(units)), families_(families) {}

    DecodedScreen run() {
        while (at_ < units_.size()) {
            const Unit& u = units_[at_];
            if (u.glyphOnly) {
                put(u.byte);
                ++at_;
                continue;
            }
            if (u.byte == 0x1A) break;
            if (!code()) {
                put(u.byte);
                ++at_;
            }
        }
        return std::move(screen_);
    }

private:
    std::vector<Unit> units_;
    unsigned families_;
    std::size_t at_ = 0;
    std::size_t row_ = 0, column_ = 0;
    std::uint8_t attribute_ = 0x07;
    DecodedScreen screen_;

    bool has(unsigned family) const { return (families_ & family) != 0; }
    // The ASCII character `k` units on, 0 past the end or for a glyph.
    char peek(std::size_t k) const {
        if (at_ + k >= units_.size() || units_[at_ + k].glyphOnly) return '\0';
        return static_cast<char>(units_[at_ + k].byte);
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool upper(char c) { return c >= 'A' && c <= 'Z'; }
    static bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

    void acted(const std::string& what) { screen_.acted.push_back(what); }

    void ensureRow() {
        if (screen_.rows.size() <= row_) screen_.rows.resize(row_ + 1);
    }
    void put(std::uint8_t glyph) {
        ensureRow();
        std::vector<ScreenCell>& row = screen_.rows[row_];
        if (row.size() <= column_) row.resize(column_ + 1);
        row[column_] = ScreenCell{glyph, attribute_};
        if (++column_ == columns) {
            ++row_;
            column_ = 0;
        }
    }
    void lineEnd() {
        ensureRow();
        ++row_;
        column_ = 0;
    }
    void clear(const std::string&) {
        screen_.rows.clear();
        row_ = column_ = 0;
        ++screen_.clears;
    }
    void moveTo(std::size_t row, std::size_t column, const std::string& what) {
        if (row == row_ && column == column_) return;
        row_ = row;
        column_ = column < columns ? column : columns - 1;
        screen_.cursorMoved = true;
        acted(what);
    }
    void expand(const std::string& what) {
        screen_.expanded = true;
        acted(what);
    }

    // A code at `at_`: acts on it, moves past it and gives true; false for a
    // character to show.
    bool code() {
        const char c = peek(0);
        if (c == '\n') {
            lineEnd();
            at_ += 1;
            return true;
        }
        if (c == '\r') {
            if (peek(1) == '\n') {
                lineEnd();
                at_ += 2;
            } else {
                moveTo(row_, 0, "CR alone");
                at_ += 1;
            }
            return true;
        }
        if (c == 0x1B && has(ansiEscape)) return escape(1);
        if (c == '@' && has(atCodes)) return atCode();
        if (c == '|' && has(pipeCodes)) return pipeCode();
        if (c == '%' && has(percentCodes) && upper(peek(1)) && (upper(peek(2)) || digit(peek(2)) || peek(2) == '#')) {
            if (peek(1) == 'C' && peek(2) == 'L') {
                clear("MCI %CL");
                at_ += 3;
                return true;
            }
            expand(std::string("MCI %") + peek(1) + peek(2));
            at_ += 3;
            while (digit(peek(0))) ++at_;
            return true;
        }
        if (c == '^' && has(caretCodes)) {
            if (peek(1) == '[') {
                at_ += 1;
                return escape(1);
            }
            if (digit(peek(1)) || letter(peek(1))) {
                expand(std::string("Renegade ^") + peek(1));
                at_ += 2;
                return true;
            }
            return false;
        }
        if (c == 0x01 && has(ctrlACodes)) return ctrlA();
        if (c == 0x03 && has(heartCodes)) {
            expand("WWIV heart code");
            at_ += 2;
            return true;
        }
        if (c == 0x10 && has(ctrlPCodes)) {
            expand("WWIV Ctrl-P code");
            at_ += 2;
            return true;
        }
        if (has(terminalBytes)) return terminalByte(c);
        return false;
    }

    bool terminalByte(char c) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0x08) {
            moveTo(row_, column_ > 0 ? column_ - 1 : 0, "BS");
        } else if (b == 0x09) {
            moveTo(row_, (column_ / 8 + 1) * 8, "TAB");
        } else if (b == 0x0B) {
            moveTo(row_ + 1, column_, "VT");
        } else if (b == 0x0C) {
            clear("FF");
        } else if (b == 0x00 || b == 0x05 || b == 0x07 || b == 0x0E || b == 0x0F || b == 0x11 || b == 0x13 ||
                   b == 0x18 || b == 0x1B || b == 0x7F) {
            expand("control byte " + std::to_string(b));
        } else {
            return false;
        }
        at_ += 1;
        return true;
    }

    // ESC (or a stand-in for it) at `at_`, `skip` units long, then "[" and a
    // control sequence.
    bool escape(std::size_t skip) {
        if (peek(skip) != '[') {
            expand("ESC without [");
            at_ += skip + (peek(skip) != '\0' ? 1 : 0);
            return true;
        }
        at_ += skip + 1;
        std::vector<int> params;
        std::string digits;
        bool private_ = false;
        while (true) {
            const char c = peek(0);
            if (digit(c)) {
                digits += c;
            } else if (c == ';') {
                params.push_back(digits.empty() ? 0 : std::stoi(digits));
                digits.clear();
            } else if (c == '?' || c == '=' || c == '>') {
                private_ = true;
            } else {
                break;
            }
            ++at_;
        }
        params.push_back(digits.empty() ? 0 : std::stoi(digits));
        const char final = peek(0);
        if (final != '\0') ++at_;
        const std::string what = std::string("ESC[") + final;
        if (private_) {
            expand(what + " (private)");
            return true;
        }
        switch (final) {
            case 'm': sgr(params); break;
            case 'H':
            case 'f': {
                const std::size_t row = params[0] > 0 ? static_cast<std::size_t>(params[0] - 1) : 0;
                const std::size_t column =
                    params.size() > 1 && params[1] > 0 ? static_cast<std::size_t>(params[1] - 1) : 0;
                moveTo(row, column, what);
                break;
            }
            case 'J':
                if (params[0] == 2) clear(what);
                else {
                    screen_.cleared = true;
                    acted(what);
                }
                break;
            case 'K':
                screen_.cleared = true;
                acted(what);
                break;
            case 'A': moveTo(row_ > 0 ? row_ - 1 : 0, column_, what); break;
            case 'B': moveTo(row_ + 1, column_, what); break;
            case 'C': moveTo(row_, column_ + static_cast<std::size_t>(params[0] > 0 ? params[0] : 1), what); break;
            case 'D': moveTo(row_, column_ > 0 ? column_ - 1 : 0, what); break;
            default: expand(what); break;
        }
        return true;
    }

    // SGR: 0 reset, 1 bold, 5 blink, 22 and 25 their ends, 30-37 and 40-47
    // the ANSI colours, 39 and 49 the defaults.
    void sgr(const std::vector<int>& params) {
        for (int p : params) {
            if (p == 0) attribute_ = 0x07;
            else if (p == 1) attribute_ |= 0x08;
            else if (p == 5) attribute_ |= 0x80;
            else if (p == 22) attribute_ &= 0xF7;
            else if (p == 25) attribute_ &= 0x7F;
            else if (p >= 30 && p <= 37) attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | ansiToPc[p - 30]);
            else if (p == 39) attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | 7);
            else if (p >= 40 && p <= 47)
                attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ansiToPc[p - 40] << 4);
            else if (p == 49) attribute_ &= 0x8F;
            else expand("SGR " + std::to_string(p));
        }
    }

    bool atCode() {
        const int high = at_ + 3 < units_.size() ? hexDigit(units_[at_ + 2]) : -1;
        const int low = at_ + 3 < units_.size() ? hexDigit(units_[at_ + 3]) : -1;
        if (peek(1) == 'X' && high >= 0 && low >= 0) {
            attribute_ = static_cast<std::uint8_t>(high << 4 | low);
            at_ += 4;
            return true;
        }
        // @CLS@ and the other @NAME@ macros (a user's field, a pause, a
        // position): capitals, digits and a few marks up to the next "@".
        std::size_t k = 1;
        while (k <= 32 && (upper(peek(k)) || digit(peek(k)) || peek(k) == ':' || peek(k) == '-' || peek(k) == '_'))
            ++k;
        if (k > 1 && peek(k) == '@') {
            std::string name;
            for (std::size_t i = 1; i < k; ++i) name += peek(i);
            if (name == "CLS") clear("@CLS@");
            else expand("@" + name + "@");
            at_ += k + 1;
            return true;
        }
        if (has(renegadeAt) && (upper(peek(1)) || digit(peek(1)))) {
            expand(std::string("Renegade @") + peek(1));
            at_ += 2;
            return true;
        }
        return false;
    }

    bool pipeCode() {
        const char a = peek(1), b = peek(2);
        // Before a blank, "-", "=", a control byte (a line end, ESC, 01h) or
        // the end no board reads a code: every pipe code is printable.
        if (a == '\0' || a == ' ' || a == '-' || a == '=' || static_cast<unsigned char>(a) < 0x20) return false;
        if (digit(a) && digit(b)) {
            const int n = (a - '0') * 10 + (b - '0');
            if (n <= 15) attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF0) | n);
            else if (n <= 23) attribute_ = static_cast<std::uint8_t>((attribute_ & 0x0F) | (n - 16) << 4);
            else if (n <= 31) attribute_ = static_cast<std::uint8_t>((attribute_ & 0x0F) | (n - 24) << 4 | 0x80);
            else expand(std::string("pipe |") + a + b);
            at_ += 3;
            return true;
        }
        if (a == '[') {
            // WWIV reads |[ as ESC[; Mystic's |[X##, |[Y##, |[A##-|[D## move
            // the cursor, |[K clears to the line's end.
            if (letter(b)) {
                at_ += 3;
                while (digit(peek(0))) ++at_;
                if (b == 'K' || b == 'J') {
                    screen_.cleared = true;
                    acted(std::string("pipe |[") + b);
                } else {
                    screen_.cursorMoved = true;
                    acted(std::string("pipe |[") + b);
                }
                return true;
            }
            return escape(1);
        }
        if (upper(a) && upper(b)) {
            const std::string name{a, b};
            at_ += 3;
            if (name == "CL") clear("pipe |CL");
            else expand("Mystic MCI |" + name);
            return true;
        }
        // Every other character opens a code on one board or another: WWIV's
        // |@ macros and |# user colours, Mystic's |&, |$ and |! codes,
        // Celerity's |letter colours, a pipe colour's first digit.
        expand(std::string("pipe |") + a);
        at_ += 2;
        return true;
    }

    bool ctrlA() {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(peek(1))));
        constexpr std::string_view letters = "KRGYBMCW";
        at_ += 2;
        if (c == 'N') {
            attribute_ = 0x07;
        } else if (const std::size_t k = letters.find(c); c != '\0' && k != std::string_view::npos) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | ansiToPc[k]);
        } else if (c == 'H') {
            attribute_ |= 0x08;
        } else if (c == 'I') {
            attribute_ |= 0x80;
        } else if (c >= '0' && c <= '7') {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ansiToPc[c - '0'] << 4);
        } else if (c == 'L') {
            clear("Ctrl-A L");
        } else {
            expand(std::string("Ctrl-A ") + c);
        }
        return true;
    }
};

std::vector<Unit> unitsOf(std::string_view bytes, text::Charset charset) {
    std::vector<Unit> units;
    units.reserve(bytes.size());
    if (charset == text::Charset::cp437) {
        for (char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            units.push_back(Unit{b, b >= 0x80});
        }
        return units;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[at]);
        if (b < 0x80) {
            units.push_back(Unit{b, false});
            ++at;
            continue;
        }
        char32_t code = 0;
        std::uint8_t glyph = '?';
        if (!codec::decodeUtf8(bytes, at, code)) ++at;
        else if (!codec::unicodeToCp437(code, glyph)) glyph = '?';
        units.push_back(Unit{glyph, true});
    }
    return units;
}

}  // namespace

std::vector<std::vector<ScreenCell>> DecodedScreen::trimmedRows() const {
    std::vector<std::vector<ScreenCell>> out = rows;
    for (auto& row : out)
        while (!row.empty() && row.back() == ScreenCell{' ', 0x07}) row.pop_back();
    return out;
}

DecodedScreen decodeScreen(std::string_view bytes, text::Codes codes, text::Charset charset) {
    return Decoder(unitsOf(bytes, charset), familiesOf(codes)).run();
}

std::string glyphsOf(const std::vector<ScreenCell>& row) {
    std::string out;
    for (const ScreenCell& cell : row) out += static_cast<char>(cell.glyph);
    return out;
}

std::string screenAsPcboard(const DecodedScreen& screen) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    int attribute = -1;
    for (const auto& row : screen.rows) {
        for (const ScreenCell& cell : row) {
            if (cell.attribute != attribute) {
                out += "@X";
                out += hex[cell.attribute >> 4];
                out += hex[cell.attribute & 0x0F];
                attribute = cell.attribute;
            }
            // The glyphs the @X file would read as codes or line ends are
            // drawn by their stand-ins in the picture.
            out += cell.glyph == '@' ? '\xA6' : cell.glyph == '\r' || cell.glyph == '\n' || cell.glyph == 0x1A
                                                     ? ' '
                                                     : static_cast<char>(cell.glyph);
        }
        if (row.size() < columns) out += "\r\n";
    }
    return out;
}

}  // namespace testkit
