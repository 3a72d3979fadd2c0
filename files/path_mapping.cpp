#include "files/path_mapping.h"

#include <cerrno>
#include <utility>

#include "codec/dos_case.h"
#include "host/host_seam.h"
#include "host/host_path.h"

namespace files {
namespace paths {

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

bool lookupMeansAbsent(int hostErrno) {
    switch (hostErrno) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EACCES:
        case EPERM: return true;
        default: return false;
    }
}

std::vector<std::string> entries(const host::Host& host, const std::string& dir) {
    int ignored = 0;
    return entries(host, dir, ignored);
}

std::vector<std::string> entries(const host::Host& host, const std::string& dir, int& hostError) {
    std::vector<std::string> names;
    bool opened = false;
    const int error = host::seam::uncounted::listDirectory(host, dir.empty() ? "." : dir, names, opened);
    // A listing cut short is no listing: a name past the failure could be
    // the one looked for.
    if (error != 0 && (opened || !lookupMeansAbsent(error))) hostError = error;
    return names;
}

std::optional<std::string> matchComponent(const host::Host& host, const std::string& dir, std::string_view name) {
    int ignored = 0;
    return matchComponent(host, dir, name, ignored);
}

std::optional<std::string> matchComponent(const host::Host& host, const std::string& dir, std::string_view name,
                                          int& hostError) {
    if (name == "." || name == "..") return std::string(name);
    const int error = host::seam::uncounted::nameThere(host, join(dir, name));
    if (error == 0) return std::string(name);
    if (!lookupMeansAbsent(error)) {
        hostError = error;
        return std::nullopt;
    }
    std::optional<std::string> best;
    for (std::string& entry : entries(host, dir, hostError)) {
        if (codec::sameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::move(entry);
    }
    return best;
}

std::optional<std::string> matchComponent(const host::Host& host, const std::string& dir, std::string_view name,
                                          host::FileError& failure) {
    if (name == "." || name == "..") return std::string(name);
    const int error = host::seam::uncounted::nameThere(host, join(dir, name));
    if (error == 0) return std::string(name);
    if (!lookupMeansAbsent(error)) {
        failure = host::hostFailure(host::Operation::stat, error);
        return std::nullopt;
    }
    std::vector<std::string> names;
    bool opened = false;
    if (host::FileError e = host::seam::listDirectory(host, dir.empty() ? "." : dir, names, opened)) {
        // A listing cut short is no listing: a name past the failure could
        // be the one looked for.
        if (opened || !lookupMeansAbsent(e.hostError)) failure = std::move(e);
        return std::nullopt;
    }
    std::optional<std::string> best;
    for (std::string& entry : names) {
        if (codec::sameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::move(entry);
    }
    return best;
}

bool isDirectory(const host::Host& host, const std::string& path) {
    int ignored = 0;
    return isDirectory(host, path, ignored);
}

bool isDirectory(const host::Host& host, const std::string& path, int& hostError) {
    bool directory = false;
    const int error = host::seam::uncounted::directoryThere(host, path.empty() ? "." : path, directory);
    if (error == 0) return directory;
    if (!lookupMeansAbsent(error)) hostError = error;
    return false;
}

}  // namespace paths

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A path that does not map: the error names what was looked for and what
// is missing.
host::FileError unmapped(const host::Host& host, std::string_view dosPath) {
    const PathLookup lookup = lookUpDosPath(host, dosPath);
    std::string reason = lookup.missing.empty() ? std::string("path not found") : lookup.missing;
    if (!lookup.hostPath.empty() && !lookup.driveVariable.empty())
        reason += " (drive " + std::string(1, lookup.driveVariable.back()) + ": is " + lookup.driveVariable + "=" +
                  host::hostPathText(lookup.driveValue) + ")";
    return host::located({host::errPathNotFound, 0}, lookup.hostPath, reason);
}
}  // namespace

namespace {

host::FileError mapPathCounting(const host::Host& host, std::string_view dosPath, std::string& hostPath, bool counted) {
    using namespace paths;
    hostPath.clear();
    // A look-up the host could not make stops the mapping with its own error.
    int hostError = 0;
    auto failed = [&] { return hostError != 0; };
    std::string current;
    std::size_t pos = 0;
    bool rooted = false;
    if (dosPath.size() >= 2 && dosPath[1] == ':' &&
        ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
        current = host.drives().root(dosPath[0]);
        if (current.empty()) return unmapped(host, dosPath);
        pos = 2;
        rooted = true;
    } else if (!dosPath.empty() && isSeparator(dosPath[0])) {
        current = "/";
        rooted = true;
    }

    std::vector<std::string_view> components;
    while (pos < dosPath.size()) {
        while (pos < dosPath.size() && isSeparator(dosPath[pos])) ++pos;
        std::size_t start = pos;
        while (pos < dosPath.size() && !isSeparator(dosPath[pos])) ++pos;
        if (pos > start) components.push_back(dosPath.substr(start, pos - start));
    }
    if (components.empty() && !rooted) return unmapped(host, dosPath);

    // The host's reason goes with the name it was met on.
    auto lookupFailed = [&](const std::string& where) { return host::located(host::hostFailure(host::Operation::list, hostError), where); };
    for (std::size_t k = 0; k < components.size(); ++k) {
        host::FileError failure;
        std::optional<std::string> spelling;
        if (counted) {
            spelling = matchComponent(host, current, components[k], failure);
        } else if (spelling = matchComponent(host, current, components[k], hostError); failed()) {
            failure = host::hostFailure(host::Operation::list, hostError);
        }
        if (failure) return host::located(std::move(failure), join(current, components[k]));
        if (k + 1 == components.size()) {
            current = join(current, spelling ? *spelling : std::string(components[k]));
            break;
        }
        if (!spelling) return unmapped(host, dosPath);
        current = join(current, *spelling);
        if (!isDirectory(host, current, hostError)) return failed() ? lookupFailed(current) : unmapped(host, dosPath);
    }
    hostPath = std::move(current);
    return {};
}

}  // namespace

host::FileError mapPath(const host::Host& host, std::string_view dosPath, std::string& hostPath) {
    return mapPathCounting(host, dosPath, hostPath, true);
}

host::FileError mapPathAside(const host::Host& host, std::string_view dosPath, std::string& hostPath) {
    return mapPathCounting(host, dosPath, hostPath, false);
}

PathLookup lookUpDosPath(const host::Host& host, std::string_view dosPath) {
    using namespace paths;
    PathLookup lookup;
    std::string current;
    std::size_t pos = 0;
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (dosPath.size() >= 2 && dosPath[1] == ':' &&
        ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
        const char letter = codec::foldCase(dosPath[0]);
        lookup.driveVariable = host::DriveMap::variable(letter);
        lookup.driveValue = host.drives().root(letter);
        if (lookup.driveValue.empty()) {
            lookup.missing = std::string("drive ") + letter + ": is not mapped, " + lookup.driveVariable +
                             " is not set";
            return lookup;
        }
        current = lookup.driveValue;
        pos = 2;
        if (!isDirectory(host, current)) lookup.missing = "no folder " + host::hostPathText(host::absoluteHostPath(current));
    } else if (!dosPath.empty() && isSeparator(dosPath[0])) {
        current = "/";
    }
    std::vector<std::string_view> components;
    while (pos < dosPath.size()) {
        while (pos < dosPath.size() && isSeparator(dosPath[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < dosPath.size() && !isSeparator(dosPath[pos])) ++pos;
        if (pos > start) components.push_back(dosPath.substr(start, pos - start));
    }
    for (std::size_t k = 0; k < components.size(); ++k) {
        const bool last = k + 1 == components.size();
        std::optional<std::string> spelling;
        if (lookup.missing.empty()) spelling = matchComponent(host, current, components[k]);
        current = join(current, spelling ? *spelling : std::string(components[k]));
        if (!lookup.missing.empty()) continue;
        if (!spelling) {
            lookup.missing = last ? std::string("No such file or directory")
                                  : "no folder " + host::hostPathText(host::absoluteHostPath(current));
        } else if (!last && !isDirectory(host, current)) {
            lookup.missing = host::hostPathText(host::absoluteHostPath(current)) + " is not a folder";
        }
    }
    lookup.hostPath = current;
    return lookup;
}

std::string describeLookup(const PathLookup& lookup) {
    if (lookup.hostPath.empty()) return lookup.missing;
    std::string text = host::hostPathText(host::absoluteHostPath(lookup.hostPath));
    if (!lookup.driveVariable.empty()) {
        text += " (drive ";
        text += lookup.driveVariable.back();
        text += ": is " + lookup.driveVariable + "=" + host::hostPathText(lookup.driveValue) + ")";
    }
    if (!lookup.missing.empty()) text += ": " + lookup.missing;
    return text;
}

std::string describeMissingFile(const host::Host& host, std::string_view dosPath) {
    PathLookup lookup = lookUpDosPath(host, dosPath);
    if (lookup.missing.empty() && !lookup.hostPath.empty())
        lookup.missing = paths::isDirectory(host, lookup.hostPath) ? "a folder, not a file" : "not a regular file";
    return describeLookup(lookup);
}

void noteAbsentFile(const host::Host& host, std::string_view dosName) {
    std::string hostPath;
    if (!mapPathAside(host, dosName, hostPath)) host.runFiles().noteAbsentInput(hostPath);
}

}  // namespace files
