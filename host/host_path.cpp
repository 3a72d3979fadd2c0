#include "host/host_path.h"

#include <sys/stat.h>

#include <array>

#include "codec/shown_name.h"
#include "host/host.h"

namespace host {

std::string linkTarget(std::string_view hostPath) {
    std::string path(hostPath);
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (processHost().linkStatus(path.c_str(), st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::array<char, 4096> target{};
        const ssize_t n = processHost().readLink(path.c_str(), target.data(), target.size());
        if (n <= 0) break;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next[0] != '/') next = path.substr(0, path.rfind('/') + 1) + next;
        path = std::move(next);
    }
    return path;
}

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
