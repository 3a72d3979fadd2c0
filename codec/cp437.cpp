/*
 * Converts between CP437 bytes and Unicode through two glyph tables, and between code points and
 * UTF-8. cp437ToUtf8 passes each byte through cp437ToUnicode and hands the result to appendUtf8.
 * The way back takes two steps per character: decodeUtf8 yields a code point and moves the
 * position on, and unicodeToCp437 searches the same tables for its byte. The tables are constant,
 * so no call depends on an earlier one.
 */
#include "codec/cp437.h"

#include <array>

namespace codec {
namespace {

// Glyphs of the PC character set, 00h-1Fh and 7Fh-FFh; 20h-7Eh are ASCII.
constexpr std::array<char32_t, 32> lowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by the byte minus 80h, so the order of the entries is the mapping itself: byte 82h is
// entry 2, U+00E9.
constexpr std::array<char32_t, 128> highGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Holds the bytes cp437ToUnicode leaves as controls when controlGlyphs is false; others below 20h,
// such as 1Ah, still become glyphs.
bool isStreamControl(std::uint8_t b) {
    return b == '\r' || b == '\n' || b == '\t' || b == 0x07 || b == 0x08 || b == 0x1B;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte, bool controlGlyphs) {
    if (byte < 0x20) {
        if (!controlGlyphs && isStreamControl(byte)) return byte;
        return lowGlyphs[byte];
    }
    if (byte == 0x7F) return 0x2302;
    if (byte < 0x80) return byte;
    return highGlyphs[byte - 0x80u];
}

// U+2592, for example, takes the three-byte branch: E2h carries the top four bits, then 96h and
// 92h carry six bits each.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string cp437ToUtf8(std::string_view cp437, bool controlGlyphs) {
    std::string out;
    out.reserve(cp437.size() + cp437.size() / 2);
    for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c), controlGlyphs));
    return out;
}

bool unicodeToCp437(char32_t cp, std::uint8_t& byte) {
    if (cp >= 0x20 && cp < 0x7F) {
        byte = static_cast<std::uint8_t>(cp);
        return true;
    }
    if (cp == 0x2302) {
        byte = 0x7F;
        return true;
    }
    // Starts at 1 because entry 0 is a blank, which the ASCII test above has already answered with
    // 20h; byte 00h therefore does not survive a round trip.
    for (std::size_t i = 1; i < lowGlyphs.size(); ++i) {
        if (lowGlyphs[i] == cp) {
            byte = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    for (std::size_t i = 0; i < highGlyphs.size(); ++i) {
        if (highGlyphs[i] == cp) {
            byte = static_cast<std::uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

bool decodeUtf8(std::string_view s, std::size_t& at, char32_t& cp) {
    if (at >= s.size()) return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        // Leads C0h and C1h are left out because they could only encode values below 80h, which
        // have a one-byte form.
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    if (at + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return false;
        value = value << 6 | (byte(at + k) & 0x3F);
    }
    // Rejects overlong forms (E0h 80h 80h gives 0, below 800h), values past the Unicode range (F4h
    // 90h 80h 80h gives 110000h) and surrogates.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    // Both outputs change only from here on, so after a false result the caller must move `at`
    // itself to get past a bad byte.
    cp = value;
    at += length;
    return true;
}

}  // namespace codec
