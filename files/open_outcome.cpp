#include "files/open_outcome.h"


#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/host_seam.h"
#include "host/link_policy.h"
#include "files/path_mapping.h"

namespace files {
namespace {

bool writeBitSet(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// What open(2) would say for these access bits.
host::FileError accessOutcome(const host::Host& host, const std::string& hostPath, int bits) {
    if (const int error = host::seam::uncounted::accessible(host, hostPath, bits); error != 0)
        return host::hostFailure(host::Operation::open, error);
    return {};
}

// The directory a host file is made in, with its trailing slash ("" for the
// current one).
std::string directoryOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? std::string() : hostPath.substr(0, slash + 1);
}

bool directoryTakesNewFile(const host::Host& host, const std::string& hostPath) {
    const std::string dir = directoryOf(hostPath);
    return host::seam::uncounted::accessible(host, dir.empty() ? "." : dir, W_OK | X_OK) == 0;
}

// Follows symbolic links as the chart's replace does.
host::FileError resolveLinks(const host::Host& host, const std::string& path, std::string& resolved) {
    std::vector<uid_t> owners;
    return host::seam::walkChain(host, path, owners, resolved);
}

host::FileError existingOutcome(const host::Host& host, std::string_view dosPath, bool write, bool regularOnly) {
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    struct stat st {};
    if (const int error = host::seam::uncounted::status(host, hostPath, st); error != 0)
        return host::hostFailure(host::Operation::stat, error);
    if (host::FileError e = accessOutcome(host, hostPath, write ? R_OK | W_OK : R_OK)) return e;
    if (S_ISDIR(st.st_mode)) return {host::errAccessDenied, EISDIR};
    if (regularOnly && !S_ISREG(st.st_mode)) return {host::errAccessDenied};
    if (write && !writeBitSet(st.st_mode)) return {host::errAccessDenied, EACCES};
    return {};
}

}  // namespace

host::FileError recordOpenOutcome(const host::Host& host, std::string_view dosPath) { return existingOutcome(host, dosPath, true, true); }

host::FileError textReadOutcome(const host::Host& host, std::string_view dosPath) { return existingOutcome(host, dosPath, false, true); }

host::FileError appendOrCreateOutcome(const host::Host& host, std::string_view dosPath, bool exists) {
    if (exists) return existingOutcome(host, dosPath, true, false);
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    struct stat st {};
    if (host::seam::uncounted::status(host, hostPath, st) == 0) {
        // There, but not a file the search finds: a device is opened as it
        // is; a directory, and a FIFO or socket (opened without waiting for a
        // peer), are refused.
        if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) return {host::errAccessDenied, S_ISDIR(st.st_mode) ? EISDIR : 0};
        if (host::FileError e = accessOutcome(host, hostPath, W_OK)) return e;
        return writeBitSet(st.st_mode) ? host::FileError{} : host::FileError{host::errAccessDenied, EACCES};
    }
    return directoryTakesNewFile(host, hostPath) ? host::FileError{} : host::FileError{host::errAccessDenied, EACCES};
}

host::FileError chartCreateOutcome(const host::Host& host, std::string_view dosPath, std::string& hostPath, bool& inPlace) {
    inPlace = false;
    std::string mapped;
    if (host::FileError e = mapPath(host, dosPath, mapped)) return e;
    // Named from the current directory, which a reader of the outcome may
    // not share.
    if (!mapped.starts_with('/')) {
        std::string cwd;
        if (host::seam::uncounted::currentDirectory(host, cwd)) mapped = paths::join(cwd, mapped);
    }
    hostPath = mapped;
    if (mapped.rfind("/dev/", 0) == 0 && mapped.rfind("/dev/shm/", 0) != 0) return accessOutcome(host, mapped, W_OK);
    if (mapped.rfind("/proc/", 0) == 0) return accessOutcome(host, mapped, W_OK);
    if (host::FileError e = resolveLinks(host, mapped, hostPath)) return e;
    struct stat st {};
    const bool exists = host::seam::uncounted::status(host, hostPath, st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return {host::errAccessDenied, EISDIR};
    if (exists && !S_ISREG(st.st_mode)) return accessOutcome(host, hostPath, W_OK);
    if (exists) {
        if (!writeBitSet(st.st_mode)) return {host::errAccessDenied, EACCES};
        if (host::FileError e = accessOutcome(host, hostPath, W_OK)) return e;
    }
    struct stat dir {};
    const std::string directory = directoryOf(hostPath);
    if (host::seam::uncounted::status(host, directory.empty() ? "." : directory, dir) != 0) return {host::errPathNotFound, errno};
    if (directoryTakesNewFile(host, hostPath)) return {};
    if (!exists) return {host::errAccessDenied, EACCES};
    inPlace = true;
    return {};
}

}  // namespace files
