#include "host/host_seam.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/host.h"
#include "host/link_policy.h"
#include "host/run_files.h"

namespace host {
namespace seam {

namespace {

// A pread, again when a signal interrupts it.
FileError readAtOn(const Host& host, int fd, void* into, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    ssize_t n;
    do {
        n = host.readAt(fd, into, count, offset);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return hostFailure(Operation::read, errno);
    got = static_cast<std::size_t>(n);
    return {};
}

FileError renameAtOn(const Host& host, int dirFd, const std::string& from, const std::string& to) {
    if (host.renameAt(dirFd, from.c_str(), dirFd, to.c_str()) != 0) return hostFailure(Operation::rename, errno);
    return {};
}

}  // namespace

FileError read(Host& host, int fd, void* into, std::size_t count, std::size_t& got) {
    got = 0;
    if (FileError injected = host.counted(Operation::read)) return injected;
    ssize_t n;
    do {
        n = host.read(fd, into, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return hostFailure(Operation::read, errno);
    got = static_cast<std::size_t>(n);
    return {};
}

FileError write(Host& host, int fd, const void* from, std::size_t count) {
    const char* at = static_cast<const char*>(from);
    while (count > 0) {
        if (FileError injected = host.counted(Operation::write)) return injected;
        ssize_t n = host.write(fd, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return hostFailure(Operation::write, n < 0 ? errno : ENOSPC);
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return {};
}

bool readOnlyAttribute(unsigned mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

namespace {

// Why a file with the read-only attribute was refused: one with no read bit
// either (mode 000) is not readable to anyone but root, which says more.
const char* readOnlyReason(unsigned mode) {
    return (mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0 ? "not readable (no read or write permission bit)"
                                                        : "read-only (no write permission bit)";
}

}  // namespace

FileError openExisting(Host& host, const std::string& hostPath, int flags, Opened& opened, Accept accept) {
    opened = Opened{};
    if (FileError injected = host.counted(Operation::open)) return located(std::move(injected), hostPath);
    // A FIFO opened for reading waits for a writer, and one opened for
    // writing for a reader; O_NONBLOCK returns at once, and the kind is known
    // before the first read.
    const bool regularOnly = accept == Accept::regularOnly;
    LinkedFile checked;
    if (FileError e = checkLinks(host, hostPath, checked)) return e;
    int fd;
    do {
        fd = host.open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FileError e = hostFailure(Operation::open, errno);
        // Refused for writing a file with no write bit: the read-only
        // attribute, whoever the host said no to.
        struct stat found{};
        const bool readOnly = e.hostError == EACCES && (flags & O_ACCMODE) != O_RDONLY &&
                              host.status(hostPath.c_str(), found) == 0 && readOnlyAttribute(found.st_mode);
        return located(std::move(e), hostPath, readOnly ? readOnlyReason(found.st_mode) : "");
    }
    struct stat st{};
    if (host.descriptorStatus(fd, st) != 0) {
        int e = errno;
        host.close(fd);
        return located(hostFailure(Operation::stat, e), hostPath);
    }
    FileError refused;
    if (!checked.sameAs(st.st_dev, st.st_ino)) {
        refused = {errAccessDenied, EACCES};  // a link changed since it was checked
    } else if (S_ISDIR(st.st_mode)) {
        refused = {errAccessDenied, EISDIR};
    } else if (regularOnly && !S_ISREG(st.st_mode)) {
        refused = {errAccessDenied, 0};
    } else if ((flags & O_ACCMODE) != O_RDONLY && readOnlyAttribute(st.st_mode)) {
        // The permission bits bind root as well, as DOS's attribute does.
        refused = {errAccessDenied, EACCES};
    } else if (regularOnly && host.control(fd, F_SETFL, host.control(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        refused = {errAccessDenied, errno};
    }
    if (refused) {
        host.close(fd);
        const char* why = S_ISDIR(st.st_mode)                   ? "a folder, not a file"
                          : !S_ISREG(st.st_mode) && regularOnly ? "not a regular file"
                          : refused.hostError == EACCES && readOnlyAttribute(st.st_mode) ? readOnlyReason(st.st_mode)
                                                                                         : "";
        return located(std::move(refused), hostPath, why);
    }
    // An input that is the file this run writes is refused; any other is
    // noted, so that no output of the run replaces it.
    if (FileError own = host.runFiles().admitInput(st, hostPath)) {
        host.close(fd);
        return own;
    }
    opened.fd = fd;
    opened.regular = S_ISREG(st.st_mode);
    opened.size = opened.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    return {};
}

FileError openExisting(Host& host, const std::string& hostPath, OpenFor mode, Opened& opened, Accept accept) {
    return openExisting(host, hostPath, openFlags(mode), opened, accept);
}

FileError readAt(Host& host, int fd, void* into, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    if (FileError injected = host.counted(Operation::read)) return injected;
    return readAtOn(host, fd, into, count, offset, got);
}

namespace {

// ftruncate, again when a signal interrupts it.
int cutAt(const Host& host, int fd, std::uint64_t length) {
    int r;
    do {
        r = host.truncate(fd, length);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

FileError truncate(Host& host, int fd, std::uint64_t length) {
    if (FileError injected = host.counted(Operation::truncate)) return injected;
    if (cutAt(host, fd, length) != 0) return hostFailure(Operation::truncate, errno);
    return {};
}

FileError seekToEnd(Host& host, int fd) {
    if (FileError injected = host.counted(Operation::seek)) return injected;
    if (host.seek(fd, 0, SEEK_END) < 0) return hostFailure(Operation::seek, errno);
    return {};
}

FileError flush(Host& host, int fd) {
    if (FileError injected = host.counted(Operation::flush)) return injected;
    if (host.sync(fd) != 0) return hostFailure(Operation::flush, errno);
    return {};
}

namespace {

// createInPlace's host work: the descriptor or minus the host error.
int makeInPlace(Host& host, const std::string& hostPath) {
    constexpr int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do {
        fd = host.open(hostPath.c_str(), flags | O_CREAT | O_EXCL, 0666);
    } while (fd < 0 && errno == EINTR);
    const bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        LinkedFile linked;
        if (FileError refused = checkLinks(host, hostPath, linked)) return -refused.hostError;
        do {
            fd = host.open(hostPath.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return -errno;
        struct stat st{};
        int e = host.descriptorStatus(fd, st) != 0 ? errno : readOnlyAttribute(st.st_mode) ? EACCES : 0;
        if (e == 0 && !linked.sameAs(st.st_dev, st.st_ino)) e = EACCES;  // a link changed since it was checked
        if (e == 0 && S_ISREG(st.st_mode) && cutAt(host, fd, 0) != 0) e = errno;
        if (e != 0) {
            host.close(fd);
            return -e;
        }
    }
    if (fd < 0) return -errno;
    if (created) {
        // Readable and writable by its owner whatever the umask, so that the
        // next run may open it again.
        struct stat st{};
        if (host.descriptorStatus(fd, st) == 0 && (st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
            host.changeMode(fd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
    }
    host.control(fd, F_SETFL, host.control(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

FileError createInPlace(Host& host, const std::string& hostPath, int& fd) {
    fd = -1;
    if (FileError injected = host.counted(Operation::create)) return injected;
    const int made = makeInPlace(host, hostPath);
    if (made < 0) return hostFailure(Operation::create, -made);
    struct stat st{};
    if (host.descriptorStatus(made, st) == 0) {
        if (FileError own = host.runFiles().admitInput(st, hostPath)) {
            host.close(made);
            return own;
        }
    }
    fd = made;
    return {};
}

FileError openForWriting(Host& host, const std::string& hostPath, int& fd) {
    fd = -1;
    if (FileError injected = host.counted(Operation::open)) return injected;
    // Without waiting: a FIFO no process reads gives ENXIO at once instead of
    // blocking the run until one does. The writes then block as usual.
    do {
        fd = host.open(hostPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return hostFailure(Operation::open, errno);
    if (host.control(fd, F_SETFL, host.control(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        host.close(fd);
        fd = -1;
        return hostFailure(Operation::open, error);
    }
    return {};
}

FileError openStandardOutput(Host& host, int& fd) {
    fd = -1;
    if (FileError injected = host.counted(Operation::open)) return injected;
    fd = host.control(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return hostFailure(Operation::open, errno);
    return {};
}

FileError openDirectory(Host& host, const std::string& hostPath, int& fd, bool& listable) {
    fd = -1;
    listable = false;
    if (FileError injected = host.counted(Operation::openDirectory)) return injected;
    fd = host.open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    listable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = host.open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return hostFailure(Operation::openDirectory, errno);
    return {};
}

FileError linkAt(Host& host, int fd, int dirFd, const std::string& name, bool& exists) {
    exists = false;
    if (FileError injected = host.counted(Operation::link)) return injected;
    int r = host.linkAt(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH);
    if (r != 0 && errno != EEXIST) {
        // Without the right to AT_EMPTY_PATH, the descriptor's /proc link.
        const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
        r = host.linkAt(AT_FDCWD, fdPath.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (r == 0) return {};
    exists = errno == EEXIST;
    return hostFailure(Operation::link, errno);
}

FileError renameAt(Host& host, int dirFd, const std::string& from, const std::string& to) {
    if (FileError injected = host.counted(Operation::rename)) return injected;
    return renameAtOn(host, dirFd, from, to);
}

FileError listDirectory(const Host& host, const std::string& hostPath, std::vector<std::string>& names, bool& opened) {
    opened = false;
    if (FileError injected = host.counted(Operation::list)) return injected;
    if (const int error = host.listDirectory(hostPath.c_str(), names, opened)) return hostFailure(Operation::list, error);
    return {};
}

FileError close(Host& host, int fd) {
    if (FileError injected = host.counted(Operation::close)) {
        host.close(fd);
        return injected;
    }
    if (host.close(fd) != 0 && errno != EINTR) return hostFailure(Operation::close, errno);
    return {};
}

namespace uncounted {

int status(const Host& host, const std::string& hostPath, struct stat& st) { return host.status(hostPath.c_str(), st) == 0 ? 0 : errno; }

int linkStatus(const Host& host, const std::string& hostPath, struct stat& st) {
    return host.linkStatus(hostPath.c_str(), st) == 0 ? 0 : errno;
}

int descriptorStatus(const Host& host, int fd, struct stat& st) { return host.descriptorStatus(fd, st) == 0 ? 0 : errno; }

int nameThere(const Host& host, const std::string& hostPath) {
    struct stat st{};
    return linkStatus(host, hostPath, st);
}

int directoryThere(const Host& host, const std::string& hostPath, bool& directory) {
    struct stat st{};
    const int error = status(host, hostPath, st);
    directory = error == 0 && S_ISDIR(st.st_mode);
    return error;
}

int statusAt(const Host& host, int dirFd, const std::string& name, struct stat& st) {
    return host.statusAt(dirFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int accessible(const Host& host, const std::string& hostPath, int bits, bool asRealUser) {
    return host.accessAt(AT_FDCWD, hostPath.c_str(), bits, asRealUser ? 0 : AT_EACCESS) == 0 ? 0 : errno;
}

int readLink(const Host& host, const std::string& hostPath, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = host.readLink(hostPath.c_str(), buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        // Filled to the end: the target may be longer.
        buffer.resize(buffer.size() * 2);
    }
}

int listDirectory(const Host& host, const std::string& hostPath, std::vector<std::string>& names, bool& opened) {
    return host.listDirectory(hostPath.c_str(), names, opened);
}

int listDirectoryOf(const Host& host, int listFd, std::vector<std::string>& names) { return host.listDirectoryOf(listFd, names); }

void close(const Host& host, int fd) { host.close(fd); }

void clearNonBlocking(const Host& host, int fd) {
    const int flags = host.control(fd, F_GETFL);
    if (flags >= 0) host.control(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool descriptorOpen(const Host& host, int fd) { return host.control(fd, F_GETFD) != -1 || errno != EBADF; }

void moveDescriptor(const Host& host, int from, int fd) {
    host.duplicateOnto(from, fd);
    host.close(from);
}

FileError renameAt(const Host& host, int dirFd, const std::string& from, const std::string& to) {
    return renameAtOn(host, dirFd, from, to);
}

int openInPlace(const Host& host, const std::string& hostPath) { return host.open(hostPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }

int createAt(const Host& host, int dirFd, const std::string& name) {
    return host.openAt(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int createUnnamedAt(const Host& host, int dirFd) { return host.openAt(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }

int openListing(const Host& host, int dirFd) { return host.openAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

void unlinkAt(const Host& host, int dirFd, const std::string& name) { host.unlinkAt(dirFd, name.c_str(), 0); }

int openHistoryFile(const Host& host, const std::string& hostPath, int flags, unsigned mode) {
    return host.open(hostPath.c_str(), flags | O_CLOEXEC, mode);
}

int unlinkPath(const Host& host, const std::string& hostPath) { return host.unlinkAt(AT_FDCWD, hostPath.c_str(), 0) != 0 ? errno : 0; }

int flushDirectory(const Host& host, int dirFd) { return host.sync(dirFd) != 0 ? errno : 0; }

int openLeftover(const Host& host, int dirFd, const std::string& name, bool& forWriting) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    forWriting = false;
    int fd = host.openAt(dirFd, name.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) {
        forWriting = true;
        fd = host.openAt(dirFd, name.c_str(), O_WRONLY | flags);
    }
    return fd;
}

int lockWhole(const Host& host, int fd, bool exclusive) {
    struct flock lock{};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
    int r;
    do {
        r = host.lock(fd, F_OFD_SETLK, lock);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    return errno == EACCES ? EAGAIN : errno;  // both say "held by another"
}

int duplicate(const Host& host, int fd, int lowest) { return host.control(fd, F_DUPFD_CLOEXEC, lowest); }

int copyOnto(const Host& host, int from, int onto) { return host.duplicateOnto(from, onto) < 0 ? errno : 0; }

int directoryFlags(const Host& host, int dirFd, bool readable, bool& appendOnly, bool& immutable) {
    appendOnly = immutable = false;
    struct statx sx{};
    if (host.extendedStatus(dirFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, sx) == 0 &&
        (sx.stx_attributes_mask & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) ==
            (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) {
        appendOnly = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
        immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
        return 0;
    }
    if (!readable) return ENOTSUP;
    int flags = 0;
    if (host.inodeFlags(dirFd, flags) != 0) return errno;
    appendOnly = (flags & FS_APPEND_FL) != 0;
    immutable = (flags & FS_IMMUTABLE_FL) != 0;
    return 0;
}

bool currentDirectory(const Host& host, std::string& path) {
    std::string buffer(4096, '\0');
    if (host.currentDirectory(buffer.data(), buffer.size()) == nullptr) return false;
    path.assign(buffer.c_str());
    return true;
}

bool resolvedPath(const Host& host, const std::string& hostPath, std::string& resolved) {
    return host.resolvePath(hostPath.c_str(), resolved);
}

int changeMode(const Host& host, int fd, unsigned mode) { return host.changeMode(fd, mode) == 0 ? 0 : errno; }

int changeOwner(const Host& host, int fd, uid_t owner, gid_t group) { return host.changeOwner(fd, owner, group) == 0 ? 0 : errno; }

void syncAll(const Host& host) { host.syncAll(); }

namespace {

// Calls `get(buffer, size)` (an xattr call that fills a buffer and gives
// its length) until the buffer fits what it gives, which may grow between
// calls.
template <typename Get>
int readWhole(std::string& out, Get get) {
    out.clear();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return errno;
        out.resize(static_cast<std::size_t>(size) + 1);
        const ssize_t got = get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

}  // namespace

int listAttributes(const Host& host, const std::string& hostPath, std::string& names) {
    return readWhole(names, [&](char* into, std::size_t room) { return host.listAttributes(hostPath.c_str(), into, room); });
}

int readAttribute(const Host& host, const std::string& hostPath, const std::string& name, std::string& value) {
    return readWhole(value, [&](char* into, std::size_t room) {
        return host.readAttribute(hostPath.c_str(), name.c_str(), into, room);
    });
}

int writeAttribute(const Host& host, int fd, const std::string& name, const std::string& value) {
    return host.writeAttribute(fd, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int removeAttribute(const Host& host, int fd, const std::string& name) {
    return host.removeAttribute(fd, name.c_str()) == 0 ? 0 : errno;
}

FileError readAt(const Host& host, int fd, void* into, std::size_t count, std::uint64_t offset, std::size_t& got) {
    return readAtOn(host, fd, into, count, offset, got);
}

int openSerialDevice(const Host& host, const std::string& hostPath) {
    int fd;
    do {
        fd = host.open(hostPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openNullDevice(const Host& host, int flags) { return host.open("/dev/null", flags); }

long readLineBytes(const Host& host, int fd, void* into, std::size_t count) {
    return static_cast<long>(host.read(fd, into, count));
}

long writeLineBytes(const Host& host, int fd, const void* from, std::size_t count) {
    return static_cast<long>(host.write(fd, from, count));
}

int openNullDevice(const Host& host, OpenFor mode, bool closeOnExec) {
    return openNullDevice(host, openFlags(mode) | (closeOnExec ? O_CLOEXEC : 0));
}

namespace {

// The status in host's own values after a call that gave 0; a failure
// leaves it as it was, as the host leaves a struct stat.
int filled(int error, const struct stat& st, FileStatus& status) {
    if (error == 0) fillStatus(st, status);
    return error;
}

}  // namespace

int status(const Host& host, const std::string& hostPath, FileStatus& status) {
    struct stat st{};
    return filled(uncounted::status(host, hostPath, st), st, status);
}

int linkStatus(const Host& host, const std::string& hostPath, FileStatus& status) {
    struct stat st{};
    return filled(linkStatus(host, hostPath, st), st, status);
}

int descriptorStatus(const Host& host, int fd, FileStatus& status) {
    struct stat st{};
    return filled(descriptorStatus(host, fd, st), st, status);
}

int statusAt(const Host& host, int dirFd, const std::string& name, FileStatus& status) {
    struct stat st{};
    return filled(statusAt(host, dirFd, name, st), st, status);
}

}  // namespace uncounted

}  // namespace seam
}  // namespace host
