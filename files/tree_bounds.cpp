#include "files/tree_bounds.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/link_policy.h"
#include "files/path_mapping.h"
#include "host/host_path.h"
#include "host/host_seam.h"

namespace files {
namespace {

using Components = std::vector<std::string>;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

void split(std::string_view path, std::deque<std::string>& into) {
    std::size_t pos = 0;
    while (pos < path.size()) {
        while (pos < path.size() && isSeparator(path[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < path.size() && !isSeparator(path[pos])) ++pos;
        if (pos > start) into.emplace_back(path.substr(start, pos - start));
    }
}

std::string joined(const Components& parts) {
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

// A host path made absolute and its "." and ".." taken out by their text.
Components lexical(std::string_view hostPath) {
    std::deque<std::string> parts;
    split(host::absoluteHostPath(hostPath), parts);
    Components out;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    return out;
}

bool startsWith(const Components& path, const Components& root) {
    if (root.size() > path.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (path[i] != root[i]) return false;
    return true;
}

host::FileError refused(const std::string& hostPath, const std::string& why) {
    return host::located({host::errPathNotFound, 0}, hostPath, why);
}

// The folder as the host would walk it, from the tree's folder down: every
// link met (in the path and in the targets of its links) must belong to the
// running user or root. A name that is not there ends the walk.
host::FileError checkLinksBelow(const host::Host& host, const Components& root, const Components& below) {
    std::string real;
    if (!host::seam::uncounted::resolvedPath(host, joined(root), real)) return {};
    std::deque<std::string> parts;
    split(real, parts);
    Components current(parts.begin(), parts.end());
    std::deque<std::string> todo(below.begin(), below.end());
    const std::uint32_t runner = host::effectiveUser();
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (!current.empty()) current.pop_back();
            continue;
        }
        current.push_back(part);
        const std::string path = joined(current);
        host::FileStatus st;
        if (host::seam::uncounted::linkStatus(host, path, st) != 0 || !st.link()) continue;
        if (st.owner != runner && st.owner != 0)
            return refused(path, "a folder link of another account (uid " + std::to_string(st.owner) + ")");
        if (++links > host::seam::maxLinkChain) return refused(path, "too many links");
        std::string target;
        if (host::seam::uncounted::readLink(host, path, target) != 0 || target.size() >= PATH_MAX)
            return refused(path, "a link that cannot be read");
        current.pop_back();
        if (!target.empty() && target.front() == '/') current.clear();
        std::deque<std::string> next;
        split(target, next);
        todo.insert(todo.begin(), next.begin(), next.end());
    }
    return {};
}

}  // namespace

host::FileError checkInsideTree(const host::Host& host, std::string_view home, std::string_view folder) {
    // The folder as the run names its files, "<folder>\NAME": an empty one
    // is the host's root.
    const std::string dosFolder = std::string(folder) + "\\";
    // The tree's folders: every mapped drive's and TOLVEN's own.
    std::vector<Components> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (const std::string& root = host.drives().root(letter); !root.empty()) roots.push_back(lexical(root));
    if (std::string homeHost; !home.empty() && !mapPathAside(host, home, homeHost)) roots.push_back(lexical(homeHost));

    // Where the folder starts: a drive's folder, the host's root, or the
    // current directory.
    std::string start = ".";
    std::size_t pos = 0;
    if (dosFolder.size() >= 2 && dosFolder[1] == ':' &&
        ((dosFolder[0] >= 'A' && dosFolder[0] <= 'Z') || (dosFolder[0] >= 'a' && dosFolder[0] <= 'z'))) {
        start = host.drives().root(dosFolder[0]);
        if (start.empty()) return {};
        pos = 2;
    } else if (!dosFolder.empty() && isSeparator(dosFolder[0])) {
        start = "/";
    }
    std::deque<std::string> parts;
    split(std::string_view(dosFolder).substr(pos), parts);

    // The path by its text, each name spelt as the folder holds it. A ".."
    // after a link would climb from the link's target, not from where the
    // text says: refused.
    Components path = lexical(start);
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (path.empty()) continue;
            host::FileStatus st;
            if (host::seam::uncounted::linkStatus(host, joined(path), st) == 0 && st.link())
                return refused(joined(path), "\"..\" climbs back out of a folder link");
            path.pop_back();
            continue;
        }
        const std::optional<std::string> spelling = paths::matchComponent(host, joined(path), part);
        path.push_back(spelling ? *spelling : part);
    }

    const Components* inside = nullptr;
    for (const Components& root : roots)
        if (startsWith(path, root) && (inside == nullptr || root.size() > inside->size())) inside = &root;
    if (inside == nullptr) return refused(joined(path), "outside the BBS tree (the mapped drives' folders and TOLVEN's)");
    return checkLinksBelow(host, *inside, Components(path.begin() + static_cast<std::ptrdiff_t>(inside->size()), path.end()));
}

}  // namespace files
