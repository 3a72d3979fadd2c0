#include "host/real_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

namespace host {

namespace {
// The host standing in for the process's (ProcessHostStandIn), or none.
const Host* standIn = nullptr;
}  // namespace

const Host& processHost() {
    // Made in static storage at the first call, without the heap (a run out
    // of memory still closes its files), and never destroyed: an exit hook
    // may still close a descriptor through it after the statics are gone.
    alignas(RealHost) static unsigned char storage[sizeof(RealHost)];
    static const RealHost* const real = new (storage) RealHost;
    return standIn != nullptr ? *standIn : *real;
}

ProcessHostStandIn::ProcessHostStandIn(const Host& host) : previous_(standIn) { standIn = &host; }
ProcessHostStandIn::~ProcessHostStandIn() { standIn = previous_; }

int RealHost::freeSpace(const char* path, std::uint64_t& bytes) const {
    struct statvfs fs {};
    if (::statvfs(path, &fs) != 0) return -1;
    // Root may fill the blocks kept back for it as well.
    const std::uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    bytes = blocks * fs.f_frsize;
    return 0;
}

int RealHost::open(const char* path, int flags, unsigned mode) const { return ::open(path, flags, static_cast<mode_t>(mode)); }

int RealHost::openAt(int dirFd, const char* name, int flags, unsigned mode) const {
    return ::openat(dirFd, name, flags, static_cast<mode_t>(mode));
}

ssize_t RealHost::read(int fd, void* into, std::size_t count) const { return ::read(fd, into, count); }

ssize_t RealHost::readAt(int fd, void* into, std::size_t count, std::uint64_t offset) const {
    return ::pread(fd, into, count, static_cast<off_t>(offset));
}

ssize_t RealHost::write(int fd, const void* from, std::size_t count) const { return ::write(fd, from, count); }

ssize_t RealHost::writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) const {
    return ::pwrite(fd, from, count, static_cast<off_t>(offset));
}

int RealHost::truncate(int fd, std::uint64_t length) const { return ::ftruncate(fd, static_cast<off_t>(length)); }

int RealHost::sync(int fd) const { return ::fsync(fd); }

off_t RealHost::seek(int fd, off_t offset, int whence) const { return ::lseek(fd, offset, whence); }

int RealHost::close(int fd) const { return ::close(fd); }

int RealHost::changeMode(int fd, unsigned mode) const { return ::fchmod(fd, static_cast<mode_t>(mode)); }

int RealHost::changeOwner(int fd, uid_t owner, gid_t group) const { return ::fchown(fd, owner, group); }

void RealHost::syncAll() const { ::sync(); }

int RealHost::renameAt(int fromDir, const char* from, int toDir, const char* to) const {
    return ::renameat(fromDir, from, toDir, to);
}

int RealHost::linkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const {
    return ::linkat(fromDir, from, toDir, to, flags);
}

int RealHost::unlinkAt(int dirFd, const char* name, int flags) const { return ::unlinkat(dirFd, name, flags); }

ssize_t RealHost::readLink(const char* path, char* into, std::size_t room) const { return ::readlink(path, into, room); }

int RealHost::status(const char* path, struct stat& st) const { return ::stat(path, &st); }

int RealHost::linkStatus(const char* path, struct stat& st) const { return ::lstat(path, &st); }

int RealHost::descriptorStatus(int fd, struct stat& st) const { return ::fstat(fd, &st); }

int RealHost::statusAt(int dirFd, const char* name, struct stat& st, int flags) const {
    return ::fstatat(dirFd, name, &st, flags);
}

int RealHost::extendedStatus(int dirFd, const char* name, int flags, unsigned mask, struct statx& sx) const {
    return ::statx(dirFd, name, flags, mask, &sx);
}

int RealHost::accessAt(int dirFd, const char* path, int bits, int flags) const {
    return ::faccessat(dirFd, path, bits, flags);
}

int RealHost::inodeFlags(int fd, int& flags) const {
    // FS_IOC_GETFLAGS gives an int, whatever its declared type says.
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
}

char* RealHost::currentDirectory(char* into, std::size_t room) const { return ::getcwd(into, room); }

bool RealHost::resolvePath(const char* path, std::string& resolved) const {
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) return false;
    resolved = real;
    std::free(real);
    return true;
}

namespace {

// Reads the open listing to its end and closes it: 0 or the errno of a
// listing cut short.
int readListing(DIR* dir, std::vector<std::string>& names) {
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return error;
}

}  // namespace

int RealHost::listDirectory(const char* path, std::vector<std::string>& names, bool& opened) const {
    DIR* dir = ::opendir(path);
    opened = dir != nullptr;
    if (dir == nullptr) return errno;
    return readListing(dir, names);
}

int RealHost::listDirectoryOf(int listFd, std::vector<std::string>& names) const {
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    return readListing(dir, names);
}

int RealHost::control(int fd, int command, long argument) const { return ::fcntl(fd, command, argument); }

int RealHost::lock(int fd, int command, struct flock& lock) const { return ::fcntl(fd, command, &lock); }

int RealHost::duplicateOnto(int from, int onto) const { return ::dup2(from, onto); }

ssize_t RealHost::listAttributes(const char* path, char* into, std::size_t room) const {
    return ::listxattr(path, into, room);
}

ssize_t RealHost::readAttribute(const char* path, const char* name, void* into, std::size_t room) const {
    return ::getxattr(path, name, into, room);
}

int RealHost::writeAttribute(int fd, const char* name, const void* value, std::size_t size, int flags) const {
    return ::fsetxattr(fd, name, value, size, flags);
}

int RealHost::removeAttribute(int fd, const char* name) const { return ::fremovexattr(fd, name); }

}  // namespace host
