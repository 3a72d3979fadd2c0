// Code page 437 to Unicode, as the PC shows it (00h-1Fh and 7Fh as glyphs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codec {

char32_t cp437ToUnicode(std::uint8_t byte, bool controlGlyphs = true);
void appendUtf8(std::string& out, char32_t codePoint);
// Converts CP437 text to UTF-8. With controlGlyphs false, CR, LF, TAB, BEL, BS
// and ESC pass through as themselves (the plain stream side).
std::string cp437ToUtf8(std::string_view cp437, bool controlGlyphs);

// The CP437 byte whose glyph is `codePoint` (ASCII as itself, 01h-1Fh and
// 7Fh by their glyphs); false when code page 437 has no such character.
bool unicodeToCp437(char32_t codePoint, std::uint8_t& byte);
// Decodes the UTF-8 sequence at `at` and moves past it; false (`at` kept)
// when the bytes there are not well-formed UTF-8.
bool decodeUtf8(std::string_view text, std::size_t& at, char32_t& codePoint);

}  // namespace codec
