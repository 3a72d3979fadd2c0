// The text every program of the package prints for --version.
#pragma once

#include <string>
#include <string_view>

namespace process {

// "<program> (Tallyrow) <version>", then the copyright, the licence and the
// warranty lines, each ended by a newline. The version is the project's,
// given to this file alone by the build.
std::string versionText(std::string_view program);

}  // namespace process
