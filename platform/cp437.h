// Code page 437 to Unicode, as the PC shows it (00h-1Fh and 7Fh as glyphs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

char32_t cp437ToUnicode(std::uint8_t byte, bool controlGlyphs = true);
void appendUtf8(std::string& out, char32_t codePoint);
// Converts CP437 text to UTF-8. With controlGlyphs false, CR, LF, TAB, BEL, BS
// and ESC pass through as themselves (the plain stream side).
std::string cp437ToUtf8(std::string_view cp437, bool controlGlyphs);

}  // namespace platform
