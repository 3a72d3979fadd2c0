#include "files/directory_search.h"

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/dos_case.h"
#include "host/host_seam.h"
#include "files/path_mapping.h"

namespace files {
namespace {

using codec::foldCase;

// One part (base name or extension) of a DOS wildcard match: pattern
// characters before a '*' are matched by position, '?' matching any character
// or the end of the part; a '*' matches the rest of the part, and whatever
// follows it in the pattern is ignored, as DOS pads the part with '?'.
bool matchPart(std::string_view pattern, std::string_view name) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        char p = pattern[i];
        if (p == '*') return true;
        if (i >= name.size()) {
            if (p != '?') return false;
            continue;
        }
        if (p != '?' && foldCase(p) != foldCase(name[i])) return false;
    }
    return name.size() <= pattern.size();
}

// Splits a name into base and extension at its last dot.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool matchWildcards(std::string_view pattern, std::string_view name) {
    auto [patternBase, patternExt] = splitExtension(pattern);
    auto [nameBase, nameExt] = splitExtension(name);
    return matchPart(patternBase, nameBase) && matchPart(patternExt, nameExt);
}

bool found(const host::FileStatus& st, std::uint8_t attribute) {
    if (st.regular()) return true;
    return st.directory() && (attribute & attributeDirectory) != 0;
}

std::uint32_t packedStamp(std::time_t mtime) {
    std::tm t{};
    localtime_r(&mtime, &t);
    int year = t.tm_year + 1900 - 1980;
    if (year < 0) return (1u << 5 | 1u) << 16;  // before 1980: 1 January 1980, 00:00:00
    if (year > 127) year = 127;
    std::uint32_t date = static_cast<std::uint32_t>(year) << 9 | static_cast<std::uint32_t>(t.tm_mon + 1) << 5 |
                         static_cast<std::uint32_t>(t.tm_mday);
    int second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second
    std::uint32_t time = static_cast<std::uint32_t>(t.tm_hour) << 11 | static_cast<std::uint32_t>(t.tm_min) << 5 |
                         static_cast<std::uint32_t>(second / 2);
    return date << 16 | time;
}

}  // namespace

bool findFirst(const host::Host& host, std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp) {
    host::FileError ignored;
    return findFirst(host, dosPath, attribute, stamp, ignored);
}

bool findFirst(const host::Host& host, std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp,
               host::FileError& failure) {
    failure = {};
    int hostError = 0;
    std::string dir;
    // A search the host could not make names the folder and the host's reason.
    auto failed = [&] {
        if (hostError == 0) return false;
        failure = host::located(host::hostFailure(host::Operation::list, hostError), dir.empty() ? "." : dir);
        return true;
    };
    // A status look-up of a name the search found.
    auto statOf = [&](const std::string& name, host::FileStatus& st) {
        if (host::seam::uncounted::status(host, name, st) == 0) return true;
        if (!paths::lookupMeansAbsent(errno)) hostError = errno;
        return false;
    };
    std::size_t split = dosPath.find_last_of("\\/");
    std::string_view dirPart;
    std::string_view pattern = dosPath;
    if (split != std::string_view::npos) {
        dirPart = dosPath.substr(0, split + 1);
        pattern = dosPath.substr(split + 1);
    } else if (dosPath.size() >= 2 && dosPath[1] == ':') {
        dirPart = dosPath.substr(0, 2);
        pattern = dosPath.substr(2);
    }
    if (pattern.empty()) return false;

    if (!dirPart.empty()) {
        if (host::FileError e = mapPath(host, dirPart, dir)) {
            // An injected failure without a host errno is a failure, not an
            // absence.
            if ((e.injected && e.hostError == 0) || (e.hostError != 0 && !paths::lookupMeansAbsent(e.hostError)))
                failure = std::move(e);
            return false;
        }
        if (!paths::isDirectory(host, dir, hostError)) {
            failed();
            return false;
        }
    }

    std::optional<std::string> best;
    host::FileStatus bestStat;
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        // The name's letter case is looked up in a counted listing, as a
        // path's is.
        host::FileError listing;
        best = paths::matchComponent(host, dir, pattern, listing);
        if (listing) {
            failure = host::located(std::move(listing), dir.empty() ? "." : dir);
            return false;
        }
        if (!best || !statOf(paths::join(dir, *best), bestStat) || !found(bestStat, attribute)) {
            failed();
            return false;
        }
    } else {
        // The listing searched is a counted host call, so the failure seam
        // reaches a search as it reaches an open.
        std::vector<std::string> names;
        bool opened = false;
        if (host::FileError e = host::seam::listDirectory(host, dir.empty() ? "." : dir, names, opened)) {
            // A listing cut short is no listing: the name past the failure
            // could be the one looked for.
            if (opened || !paths::lookupMeansAbsent(e.hostError))
                failure = host::located(std::move(e), dir.empty() ? "." : dir);
            return false;
        }
        for (std::string& name : names) {
            if (!matchWildcards(pattern, name) || (best && name >= *best)) continue;
            host::FileStatus st;
            if (!statOf(paths::join(dir, name), st)) {
                if (failed()) return false;
                continue;
            }
            if (!found(st, attribute)) continue;
            best = std::move(name);
            bestStat = st;
        }
        if (!best) return false;
    }
    // A file found is one of the run's own, as much as one opened.
    host.runFiles().noteInput(bestStat, paths::join(dir, *best));
    stamp = packedStamp(static_cast<std::time_t>(bestStat.modifiedSeconds));
    return true;
}

}  // namespace files
