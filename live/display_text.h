// Display text as the lists hold it (CP437 with PCBoard @X colour codes) in
// a caller's terminal, by the dialect writer (text/dialects.h): the codes as
// ANSI colour, or dropped for a plain ASCII caller, and every byte a
// terminal acts on (ESC among them) written as a stand-in, so a caller's
// name never writes a code. The caller's line calls nothing else for the
// codes.
#pragma once

#include <string>
#include <string_view>

namespace live {

// One line of display text as CP437 bytes for the caller: with `ansi` each
// @Xbf code becomes the SGR sequence of attribute bf (reset at the end);
// without, the codes go and no ESC byte is written.
std::string displayLine(std::string_view text, bool ansi);

}  // namespace live
