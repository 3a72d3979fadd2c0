#include "host/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codec/dos_case.h"
#include "host/host.h"
#include "host/link_policy.h"
#include "host/host_path.h"

namespace host {
namespace {

constinit StandardOutputClaimed standardOutputClaimed = nullptr;

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool isInputKind(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode); }

bool standardStream(int fd, struct stat& st) { return processHost().descriptorStatus(fd, st) == 0; }

std::string shownPath(std::string_view hostPath) { return hostPathText(absoluteHostPath(hostPath)); }

// Where a name leads: the file there, or for a name not there yet the
// directory it would be made in and its last component (links followed).
struct Place {
    bool exists = false;
    FileIdentity file;
    FileIdentity directory;
    std::string base;
    bool known = false;
};

Place placeOf(const std::string& name) {
    Place place;
    struct stat st{};
    if (name == "-" ? standardStream(STDOUT_FILENO, st) : processHost().status(name.c_str(), st) == 0) {
        place.exists = place.known = true;
        place.file = identityOf(st);
        return place;
    }
    std::vector<uid_t> owners;
    std::string resolved;
    if (seam::walkChain(processHost(), name, owners, resolved)) return place;
    const std::size_t slash = resolved.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    if (processHost().status(dir.c_str(), st) != 0) return place;
    place.known = true;
    place.directory = identityOf(st);
    place.base = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    return place;
}

bool samePlace(const Place& a, const Place& b) {
    if (!a.known || !b.known || a.exists != b.exists) return false;
    return a.exists ? a.file == b.file : a.directory == b.directory && a.base == b.base;
}

// As samePlace, the last component's letter case aside.
bool samePlaceAnyCase(const Place& a, const Place& b) {
    if (!a.known || !b.known || a.exists != b.exists) return false;
    return a.exists ? a.file == b.file : a.directory == b.directory && codec::sameIgnoringCase(a.base, b.base);
}

// Whether the file noted still stands under the name it was noted by: a
// file deleted since, whose inode the host may have given to a new file, is
// no longer the run's.
bool stillThere(const FileIdentity& id, const std::string& hostPath) {
    struct stat st{};
    return processHost().status(hostPath.c_str(), st) == 0 && identityOf(st) == id;
}

FileError ownInput(std::string_view hostPath, std::string_view inputPath) {
    std::string why = "one of the files this run reads";
    if (absoluteHostPath(inputPath) != absoluteHostPath(hostPath)) why += " (" + shownPath(inputPath) + ")";
    return located({errAccessDenied, EBUSY}, hostPath, why);
}

}  // namespace

void RunFiles::noteInput(const struct stat& st, std::string_view hostPath) {
    if (isInputKind(st)) noteInputOf(identityOf(st), hostPath);
}

void RunFiles::noteInput(const FileStatus& status, std::string_view hostPath) {
    if (status.kind == FileKind::regular || status.kind == FileKind::fifo) noteInputOf({status.device, status.inode}, hostPath);
}

void RunFiles::noteInputOf(const FileIdentity& id, std::string_view hostPath) {
    for (const Entry& e : inputs_)
        if (e.id == id && e.hostPath == hostPath) return;
    inputs_.push_back({id, std::string(hostPath)});
}

void RunFiles::noteInputName(std::string_view hostPath) {
    if (!hostPath.empty()) inputNames_.emplace_back(hostPath);
}

void RunFiles::noteAbsentInput(std::string_view hostPath) {
    if (!hostPath.empty()) absentNames_.emplace_back(hostPath);
}

FileError RunFiles::claimOutput(const struct stat* st, std::string_view hostPath) {
    FileIdentity id;
    if (st != nullptr) id = identityOf(*st);
    return claimOutputOf(st != nullptr ? &id : nullptr, hostPath);
}

FileError RunFiles::claimOutput(const FileStatus* status, std::string_view hostPath) {
    FileIdentity id;
    if (status != nullptr) id = {status->device, status->inode};
    return claimOutputOf(status != nullptr ? &id : nullptr, hostPath);
}

FileError RunFiles::claimOutputOf(const FileIdentity* id, std::string_view hostPath) {
    if (id != nullptr) {
        for (const Entry& e : inputs_)
            if (e.id == *id && stillThere(e.id, e.hostPath)) return ownInput(hostPath, e.hostPath);
    }
    if (!inputNames_.empty()) {
        const Place target = placeOf(std::string(hostPath));
        for (const std::string& name : inputNames_)
            if (samePlace(placeOf(name), target)) return ownInput(hostPath, name);
    }
    if (!absentNames_.empty()) {
        const Place target = placeOf(std::string(hostPath));
        for (const std::string& name : absentNames_)
            if (samePlaceAnyCase(placeOf(name), target)) return ownInput(hostPath, name);
    }
    if (id == nullptr) return {};
    outputs_.push_back({*id, std::string(hostPath)});
    struct stat out{};
    if (standardStream(STDOUT_FILENO, out) && identityOf(out) == *id && isInputKind(out))
        if (standardOutputClaimed != nullptr) standardOutputClaimed();
    return {};
}

FileError RunFiles::admitInput(const struct stat& st, std::string_view hostPath) {
    if (!isInputKind(st)) return {};
    const FileIdentity id = identityOf(st);
    for (const Entry& e : outputs_) {
        if (e.id != id || !stillThere(e.id, e.hostPath)) continue;
        std::string why = "the file this run writes";
        if (absoluteHostPath(e.hostPath) != absoluteHostPath(hostPath)) why += " (" + shownPath(e.hostPath) + ")";
        return located({errAccessDenied, EBUSY}, hostPath, why);
    }
    noteInput(st, hostPath);
    return {};
}

std::string RunFiles::inputNamedBy(std::string_view hostPath) const {
    struct stat st{};
    if (processHost().status(std::string(hostPath).c_str(), st) != 0) return {};
    const FileIdentity id = identityOf(st);
    for (const Entry& e : inputs_)
        if (e.id == id && stillThere(e.id, e.hostPath)) return e.hostPath;
    return {};
}

void setStandardOutputClaimed(StandardOutputClaimed hook) { standardOutputClaimed = hook; }

bool isStandardOutput(const std::string& hostPath) {
    struct stat out{};
    return standardStream(STDOUT_FILENO, out) && isInputKind(out) && sameTarget(hostPath, "-");
}

bool sameTarget(const std::string& a, const std::string& b) { return samePlace(placeOf(a), placeOf(b)); }

void noteStandardInput(const Host& host) {
    struct stat st{};
    if (host.descriptorStatus(STDIN_FILENO, st) == 0 && S_ISFIFO(st.st_mode)) host.runFiles().noteInput(st, "/dev/stdin");
}

FileError claimStandardOutput(const Host& host) {
    struct stat st{};
    if (host.descriptorStatus(STDOUT_FILENO, st) != 0) return {};
    return host.runFiles().claimOutput(&st, "/dev/stdout");
}

}  // namespace host
