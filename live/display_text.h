// Display text as the lists hold it (CP437 with PCBoard @X colour codes) in
// a caller's terminal: the codes as ANSI colour, or dropped for a plain
// ASCII caller so that not one ESC byte is written. The door's one adapter to
// the dialect writer: the caller's line calls nothing else for the codes.
#pragma once

#include <string>
#include <string_view>

namespace live {

// One line of display text as CP437 bytes for the caller: with `ansi` each
// @Xbf code becomes the SGR sequence of attribute bf; without, the codes go
// and any ESC byte in the text is dropped too.
std::string displayLine(std::string_view text, bool ansi);

}  // namespace live
