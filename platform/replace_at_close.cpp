#include "platform/replace_at_close.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host_io.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// A temporary file of a replacement, kept where a signal handler can read it
// without allocating: `used` is set only after the path is complete.
struct PendingTemp {
    volatile std::sig_atomic_t used = 0;
    std::array<char, 4096> path{};
};

struct PendingTemps {
    unsigned counter = 0;  // makes each temporary name of the process new
    std::array<PendingTemp, 16> slots;
};

// The process's one list: a signal handler has no other way to reach the
// files it must remove. Constant-initialised, so the handler never meets a
// lazy start-up.
constinit PendingTemps pending{};

// Gives the slot that now holds `path` (shorter than a slot), or -1 when all
// are taken.
int registerTemp(const std::string& path) {
    for (std::size_t i = 0; i < pending.slots.size(); ++i) {
        PendingTemp& slot = pending.slots[i];
        if (slot.used) continue;
        std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
        slot.used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemp(int slot) {
    if (slot >= 0) pending.slots[static_cast<std::size_t>(slot)].used = 0;
}

// Follows symbolic links from `path` to the name that is finally written;
// that name need not exist yet (a dangling link creates its target).
FileError resolveLinks(std::string path, std::string& resolved) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = path;
            return {};
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) return host::openError(errno);
        std::string link(target.data(), static_cast<std::size_t>(n));
        if (!link.empty() && link[0] == '/') {
            path = link;
        } else {
            std::size_t slash = path.rfind('/');
            path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
    }
    return {errPathNotFound, ELOOP};
}

// Host names that stand for descriptors or devices rather than files.
bool isDevicePath(const std::string& path) {
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      tempSlot_(std::exchange(other.tempSlot_, -1)),
      finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        tempSlot_ = std::exchange(other.tempSlot_, -1);
        finalPath_ = std::move(other.finalPath_);
        tempPath_ = std::move(other.tempPath_);
    }
    return *this;
}

FileError ReplacingFile::open(const std::string& hostPath) {
    abandon();
    std::string target = hostPath;
    struct stat st{};
    bool exists = false;
    bool direct = isDevicePath(hostPath);
    if (!direct) {
        if (FileError e = resolveLinks(hostPath, target)) return e;
        exists = ::stat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) return {errAccessDenied, EISDIR};
        if (exists && !S_ISREG(st.st_mode)) direct = true;
        if (exists && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return host::openError(errno);
        }
    }

    if (direct) {
        if (FileError injected = host::countCall()) return injected;
        int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return host::openError(errno);
        fd_ = fd;
        return {};
    }

    // The temporary file sits in the target's directory, so that the rename
    // at close stays on one file system.
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (FileError injected = host::countCall()) return injected;
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++pending.counter) + ".tmp";
        if (temp.size() >= pending.slots[0].path.size()) return {errPathNotFound, ENAMETOOLONG};
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENOENT) return {errPathNotFound, ENOENT};  // a link into a missing directory
        if (fd < 0 && errno != EEXIST) return host::openError(errno);
    }
    if (fd < 0) return {errAccessDenied, EEXIST};
    int slot = registerTemp(temp);
    if (slot < 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return {errTooManyOpenFiles, EMFILE};
    }
    if (exists) {
        // The new file takes over the old one's permissions and, where the
        // host allows it, its owner.
        ::fchmod(fd, st.st_mode & 07777);
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Keeping our own ownership is fine.
        }
    }
    fd_ = fd;
    tempSlot_ = slot;
    tempPath_ = std::move(temp);
    finalPath_ = std::move(target);
    return {};
}

FileError ReplacingFile::write(const void* bytes, std::size_t count) {
    if (fd_ < 0) return {errAccessDenied, EBADF};
    return host::write(fd_, bytes, count);
}

FileError ReplacingFile::commit() {
    if (fd_ < 0) return {};
    FileError e;
    if (tempSlot_ >= 0) {
        e = host::countCall();
        if (!e && ::fsync(fd_) != 0) e = {errWriteFailure, errno};
    }
    if (::close(fd_) != 0 && !e) e = {errWriteFailure, errno};
    fd_ = -1;
    if (tempSlot_ < 0) return e;
    if (!e) {
        e = host::countCall();
        if (!e && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) e = host::renameError(errno);
    }
    if (e) ::unlink(tempPath_.c_str());
    unregisterTemp(tempSlot_);
    tempSlot_ = -1;
    tempPath_.clear();
    finalPath_.clear();
    return e;
}

void ReplacingFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (tempSlot_ >= 0) {
        ::unlink(tempPath_.c_str());
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    tempPath_.clear();
    finalPath_.clear();
}

FileError writeFileReplacing(const std::string& hostPath, std::span<const std::uint8_t> bytes) {
    ReplacingFile file;
    if (FileError e = file.open(hostPath)) return e;
    if (FileError e = file.write(bytes.data(), bytes.size())) return e;  // abandoned on the way out
    return file.commit();
}

FileError writeFileReplacing(const std::string& hostPath, std::string_view bytes) {
    return writeFileReplacing(
        hostPath, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void removePendingTempFiles() {
    for (PendingTemp& slot : pending.slots) {
        if (!slot.used) continue;
        ::unlink(slot.path.data());
        slot.used = 0;
    }
}

}  // namespace platform
