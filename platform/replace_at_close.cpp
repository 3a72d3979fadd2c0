#include "platform/replace_at_close.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host_io.h"
#include "platform/link_policy.h"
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

// A name for a temporary file beside `target` that no other run uses: the
// process number and 64 random bits, so that files left by killed runs never
// stand in the way.
std::string tempName(const std::string& target) {
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ ++pending.counter;
    }
    char hex[17];
    for (int i = 15; i >= 0; --i) {
        hex[i] = "0123456789abcdef"[bits & 0xF];
        bits >>= 4;
    }
    hex[16] = '\0';
    return dir + "." + base + "." + std::to_string(::getpid()) + "." + hex + ".tmp";
}

// Creates a new temporary file beside `target` (O_EXCL, a fresh name on each
// clash); gives 0 and the descriptor and name, or the host error.
int createTemp(const std::string& target, std::string& temp, int& fd) {
    fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempName(target);
        if (temp.size() >= pending.slots[0].path.size()) return ENAMETOOLONG;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

constinit bool unnamedAllowed = true;  // allowUnnamedTempFiles, for tests

// An unnamed file in `dir` (O_TMPFILE), which disappears with its descriptor
// whatever ends the process, SIGKILL included; -1 where the file system or
// the host cannot give one and link it in later (/proc is needed for that
// unless the process may use AT_EMPTY_PATH).

int openUnnamed(const std::string& dir) {
    if (!unnamedAllowed || ::access("/proc/self/fd", X_OK) != 0) return -1;
    return ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Host names that stand for descriptors or devices rather than files.
bool isDevicePath(const std::string& path) {
    // /dev/shm holds ordinary files, which are replaced as anywhere else.
    if (path.rfind("/dev/shm/", 0) == 0) return false;
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      mode_(std::exchange(other.mode_, Mode::closed)),
      tempSlot_(std::exchange(other.tempSlot_, -1)),
      written_(other.written_),
      finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        mode_ = std::exchange(other.mode_, Mode::closed);
        tempSlot_ = std::exchange(other.tempSlot_, -1);
        written_ = other.written_;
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
        if (FileError e = host::checkLinksLeadTo(hostPath, target)) return e;
        exists = ::stat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) return {errAccessDenied, EISDIR};
        if (exists && !S_ISREG(st.st_mode)) direct = true;
        if (exists && S_ISREG(st.st_mode)) {
            // No write permission bit is the DOS read-only attribute: refused
            // whoever runs the program, root included.
            if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return {errAccessDenied, EACCES};
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return host::openError(errno);
        }
    }

    if (direct) {
        if (FileError injected = host::countCall()) return injected;
        int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return host::openError(errno);
        fd_ = fd;
        mode_ = Mode::direct;
        return {};
    }

    // The new file sits in the target's directory, so that the rename at
    // close stays on one file system.
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    if (FileError injected = host::countCall()) return injected;
    int fd = openUnnamed(dir);
    Mode mode = Mode::unnamed;
    std::string temp;
    if (fd < 0) {
        mode = Mode::named;
        SignalHold hold;  // created and registered for removal as one step
        int error = createTemp(target, temp, fd);
        if (error == EACCES || error == EPERM) {
            // The directory takes no new file. A chart that exists and may
            // be written is then written in place, as a plain replace does.
            if (!exists) return host::openError(error);
            fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return host::openError(errno);
            fd_ = fd;
            mode_ = Mode::inPlace;
            written_ = 0;
            return {};
        }
        if (error == ENOENT) return {errPathNotFound, ENOENT};  // a link into a missing directory
        if (error == EEXIST) return {errAccessDenied, EEXIST};
        if (error == ENAMETOOLONG) return {errPathNotFound, ENAMETOOLONG};
        if (error != 0) return host::openError(error);
        tempSlot_ = registerTemp(temp);
        if (tempSlot_ < 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return {errTooManyOpenFiles, EMFILE};
        }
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
    mode_ = mode;
    tempPath_ = std::move(temp);
    finalPath_ = std::move(target);
    return {};
}

FileError ReplacingFile::write(const void* bytes, std::size_t count) {
    if (fd_ < 0) return {errAccessDenied, EBADF};
    FileError e = host::write(fd_, bytes, count);
    if (!e) written_ += count;
    return e;
}

FileError ReplacingFile::commit() {
    if (fd_ < 0) return {};
    FileError e;
    if (mode_ == Mode::inPlace) {
        // What the old chart had beyond the new one's end goes.
        e = host::countCall();
        if (!e && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) e = {errWriteFailure, errno};
    }
    if (mode_ != Mode::direct && !e) {
        e = host::countCall();
        if (!e && ::fsync(fd_) != 0) e = {errWriteFailure, errno};
    }
    if (mode_ == Mode::unnamed && !e) {
        e = host::countCall();
        if (!e) e = linkIntoPlace();
    } else if (mode_ == Mode::named && !e) {
        e = host::countCall();
        if (!e && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) e = host::renameError(errno);
    }
    if (::close(fd_) != 0 && !e) e = {errWriteFailure, errno};
    fd_ = -1;
    if (e && tempSlot_ >= 0) ::unlink(tempPath_.c_str());
    {
        SignalHold hold;
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    mode_ = Mode::closed;
    tempPath_.clear();
    finalPath_.clear();
    return e;
}

void ReplacingFile::abandon() {
    if (fd_ >= 0) ::close(fd_);  // an unnamed file goes with its descriptor
    fd_ = -1;
    if (tempSlot_ >= 0) {
        SignalHold hold;
        ::unlink(tempPath_.c_str());
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    mode_ = Mode::closed;
    tempPath_.clear();
    finalPath_.clear();
}

// Gives the unnamed file a fresh name beside the target (registered for
// removal while it has it) and renames that over the target.
FileError ReplacingFile::linkIntoPlace() {
    std::size_t slash = finalPath_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : finalPath_.substr(0, slash + 1);
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = tempName(finalPath_);
        SignalHold hold;  // linked and registered as one step
        int slot = registerTemp(temp);
        if (slot < 0) return {errTooManyOpenFiles, EMFILE};
        int r = ::linkat(fd_, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
        if (r != 0 && errno != EEXIST) r = ::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0) {
            const int error = errno;
            unregisterTemp(slot);
            if (error == EEXIST) continue;
            return host::renameError(error);
        }
        if (::rename(temp.c_str(), finalPath_.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp.c_str());
            unregisterTemp(slot);
            return host::renameError(error);
        }
        unregisterTemp(slot);
        return {};
    }
    return {errAccessDenied, EEXIST};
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

void allowUnnamedTempFiles(bool allowed) { unnamedAllowed = allowed; }

void removePendingTempFiles() {
    for (PendingTemp& slot : pending.slots) {
        if (!slot.used) continue;
        ::unlink(slot.path.data());
        slot.used = 0;
    }
}

}  // namespace platform
