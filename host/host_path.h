// Host paths as the run's messages show them.
#pragma once

#include <string>
#include <string_view>

namespace host {

// A host path as it is printed on standard error: as every name in a
// message is shown (shownName), always one line.
std::string hostPathText(std::string_view hostPath);
// A host path relative to the current directory made absolute, for logs.
std::string absoluteHostPath(std::string_view hostPath);
// The file a host path leads to: its symbolic links followed hop by hop, as
// a chart's replace follows them; the path itself when it is no link.
std::string linkTarget(std::string_view hostPath);

}  // namespace host
