#include "host/host_path.h"

#include <array>

#include "codec/shown_name.h"
#include "host/host.h"

namespace host {

std::string absoluteHostPath(std::string_view hostPath) {
    if (hostPath.empty() || hostPath.front() == '/') return std::string(hostPath);
    std::array<char, 4096> cwd{};
    if (processHost().currentDirectory(cwd.data(), cwd.size()) == nullptr) return std::string(hostPath);
    std::string path = cwd.data();
    if (path.back() != '/') path += '/';
    path += hostPath;
    return path;
}

std::string hostPathText(std::string_view hostPath) { return codec::shownName(hostPath); }

}  // namespace host
