// The shown screen as one standalone web page: no script, no external
// resources, the rows in a <pre> of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

#include "viewer/display_file.h"

namespace viewer {

// The 16 colours of the PC's VGA text mode as CSS colours, in attribute order.
extern const char* const vgaColours[16];

// The page: language "en" and UTF-8 declared, `title` (UTF-8) as its title,
// the rows as the plain-text view has them (code page 437 glyphs, one LF per
// row) on an 80-column black screen, each run of one attribute a span with a
// text colour class fX and a background class bX (X: hex digit). Attribute
// bit 7 blinks (class k, a CSS animation off under prefers-reduced-motion), or
// with iceColours selects backgrounds 8-F. Every character is escaped where
// HTML would read it as markup.
// The title is put through pageTitle first.
std::string htmlPage(const DisplayScreen& screen, bool iceColours, std::string_view title);

// A title as the page may hold it: each ill-formed UTF-8 sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point
// above U+10FFFF) becomes one U+FFFD, and control characters (C0, DEL and
// C1) are dropped.
std::string pageTitle(std::string_view utf8);
// The default title, a host file name, read as code page 437 (the DOS names
// of a BBS): its control bytes dropped, the rest as the glyphs they are.
std::string fileNameTitle(std::string_view fileName);

}  // namespace viewer
