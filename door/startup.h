// The start-up checks and the kit's error screen.
#pragma once

#include <string_view>

namespace door {

// True when a directory search for the path (search attribute 20h) finds an
// entry: ordinary, read-only and archive files, not directories. Wildcards
// match as in any directory search. Nothing is opened.
bool fileFound(std::string_view path);

// The start-up checks' error screen: cleared screen, the kit's title line, a
// separator, a small square followed by `message`; then exit code 1.
[[noreturn]] void showStartupError(std::string_view message);

}  // namespace door
