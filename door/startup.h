// The start-up checks' file probe (doorStartup itself is in door/kit.h).
#pragma once

#include <string_view>

namespace door {

// True when a directory search for the path (search attribute 20h) finds an
// entry: ordinary, read-only and archive files, not directories. Wildcards
// match as in any directory search. Nothing is opened.
bool fileFound(std::string_view path);

}  // namespace door
