#include "host/predicting_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace host {
namespace {

// Descriptors of this host's own start far above any the process holds.
constexpr int firstDescriptor = 0x40000000;

// A failure with the host's errno, as the calls give it.
int fail(int error) {
    errno = error;
    return -1;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (name.empty() || name == ".") return dir;
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

PredictingHost::PredictingHost(const Host& under)
    : under_(under), nextDescriptor_(firstDescriptor), nextInode_(static_cast<ino_t>(-2)) {}

PredictingHost::~PredictingHost() {
    for (auto& [fd, d] : descriptors_)
        if (d.real >= 0) under_.close(d.real);
}

bool PredictingHost::triedToOpen(const std::string& path) const {
    return std::find(opened_.begin(), opened_.end(), path) != opened_.end();
}

std::string PredictingHost::hostName(int dirFd, const std::string& name) const {
    if (!name.empty() && name[0] == '/') return name;
    std::string base;
    if (dirFd == AT_FDCWD) {
        char cwd[PATH_MAX];
        if (under_.currentDirectory(cwd, sizeof cwd) != nullptr) base = cwd;
    } else {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
        const ssize_t n = under_.readLink(link.c_str(), target, sizeof target);
        base = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : link;
    }
    return joinPath(base, name);
}

int PredictingHost::lookUp(int dirFd, const std::string& name, struct stat& st, bool follow) const {
    return under_.statusAt(dirFd, name.c_str(), st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

bool PredictingHost::placeOf(int dirFd, const std::string& name, NameKey& key, struct stat& dir,
                             std::string& dirPath) const {
    std::string parent = ".";
    std::string last = name;
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
        parent = slash == 0 ? "/" : name.substr(0, slash);
        last = name.substr(slash + 1);
    }
    if (lookUp(dirFd, parent, dir, true) != 0) return false;
    if (!S_ISDIR(dir.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    dirPath = hostName(dirFd, parent);
    key = {{dir.st_dev, dir.st_ino}, last};
    return true;
}

const PredictingHost::Name* PredictingHost::nameFor(const NameKey& key) const {
    const auto it = names_.find(key);
    return it == names_.end() ? nullptr : &it->second;
}

int PredictingHost::mayChange(const struct stat& dir, const std::string& dirPath, const struct stat* entry) const {
    if (under_.accessAt(AT_FDCWD, dirPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return -1;
    // In a sticky directory only the entry's owner, the directory's or root
    // may take an entry away.
    const uid_t self = ::geteuid();
    if (entry != nullptr && (dir.st_mode & S_ISVTX) != 0 && self != 0 && entry->st_uid != self && dir.st_uid != self)
        return fail(EPERM);
    return 0;
}

int PredictingHost::give(std::shared_ptr<File> file, int real) const {
    const int fd = nextDescriptor_++;
    descriptors_[fd] = Descriptor{std::move(file), real, 0};
    return fd;
}

PredictingHost::Descriptor* PredictingHost::given(int fd) const {
    const auto it = descriptors_.find(fd);
    return it == descriptors_.end() ? nullptr : &it->second;
}

bool PredictingHost::roomFor(File& file, std::uint64_t newSize) const {
    if (!S_ISREG(file.st.st_mode) || newSize <= file.size) return true;
    const std::uint64_t growth = newSize - file.size;
    auto it = spaceLeft_.find(file.st.st_dev);
    if (it == spaceLeft_.end()) {
        std::uint64_t free = UINT64_MAX;
        const std::size_t slash = file.path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.path.substr(0, slash);
        if (under_.freeSpace(dir.c_str(), free) != 0) free = UINT64_MAX;
        it = spaceLeft_.emplace(file.st.st_dev, free).first;
    }
    if (growth > it->second) return false;
    it->second -= growth;
    file.grown += growth;
    return true;
}

int PredictingHost::answerOpen(int dirFd, const std::string& name, int flags, unsigned mode) const {
    const int access = flags & O_ACCMODE;
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const bool writes = access != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0 || unnamed;
    opened_.push_back(hostName(dirFd, name));
    if (!writes && (flags & O_PATH) == 0) {
        // A name the run's own renames or removals changed reads as they left it.
        NameKey key;
        struct stat dir {};
        std::string dirPath;
        if (!names_.empty() && placeOf(dirFd, name, key, dir, dirPath))
            if (const Name* n = nameFor(key)) {
                if (!n->file) return fail(ENOENT);
                return give(n->file, -1);
            }
    }
    if (!writes) return dirFd == AT_FDCWD ? under_.open(name.c_str(), flags, mode) : under_.openAt(dirFd, name.c_str(), flags, mode);

    if (unnamed) {
        struct stat dir {};
        if (lookUp(dirFd, name, dir, true) != 0) return -1;
        if (!S_ISDIR(dir.st_mode)) return fail(ENOTDIR);
        if (under_.accessAt(dirFd, name.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return -1;
        auto file = std::make_shared<File>();
        file->path = joinPath(hostName(dirFd, name), "(unnamed file)");
        file->st.st_mode = S_IFREG | (mode & 07777);
        file->st.st_uid = ::geteuid();
        file->st.st_gid = ::getegid();
        file->st.st_dev = dir.st_dev;
        file->st.st_ino = nextInode_--;
        file->st.st_nlink = 0;
        note("create an unnamed file in " + hostName(dirFd, name));
        return give(std::move(file), -1);
    }

    NameKey key;
    struct stat dir {};
    std::string dirPath;
    const bool placed = placeOf(dirFd, name, key, dir, dirPath);
    const int placeError = errno;
    const Name* overlaid = placed ? nameFor(key) : nullptr;
    std::shared_ptr<File> file;
    struct stat st {};
    bool exists = false;
    if (overlaid != nullptr) {
        exists = overlaid->file != nullptr;
        if (exists) {
            file = overlaid->file;
            st = file->st;
        }
    } else if ((flags & O_NOFOLLOW) != 0 && lookUp(dirFd, name, st, false) == 0 && S_ISLNK(st.st_mode)) {
        return fail(ELOOP);
    } else {
        exists = lookUp(dirFd, name, st, true) == 0;
        if (!exists && errno != ENOENT) return -1;
    }
    const std::string path = hostName(dirFd, name);

    if (exists) {
        if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return fail(EEXIST);
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        int bits = access == O_RDWR ? R_OK | W_OK : access == O_WRONLY ? W_OK : R_OK;
        if ((flags & O_TRUNC) != 0) bits |= W_OK;
        if (!file && under_.accessAt(dirFd, name.c_str(), bits, AT_EACCESS) != 0) return -1;
        // A FIFO opened for writing without waiting finds no reader: the
        // prediction's own run has none.
        if (S_ISFIFO(st.st_mode) && access == O_WRONLY && (flags & O_NONBLOCK) != 0) return fail(ENXIO);
        int real = -1;
        if (!file) {
            if ((bits & R_OK) != 0) {
                // Read underneath as the run reads it; written only here.
                const int readFlags = (flags & ~(O_ACCMODE | O_CREAT | O_EXCL | O_TRUNC | O_APPEND)) | O_RDONLY;
                real = dirFd == AT_FDCWD ? under_.open(name.c_str(), readFlags, 0)
                                         : under_.openAt(dirFd, name.c_str(), readFlags, 0);
                if (real < 0) return -1;
            }
            file = std::make_shared<File>();
            file->path = path;
            file->st = st;
            file->size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        }
        if ((flags & O_TRUNC) != 0 && S_ISREG(st.st_mode)) {
            note("cut " + path + " to 0 bytes");
            file->size = 0;
        }
        note("open " + path + " for writing");
        return give(std::move(file), real);
    }
    if ((flags & O_CREAT) == 0) return fail(ENOENT);
    if (!placed) return fail(placeError);
    if (under_.accessAt(AT_FDCWD, dirPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return -1;
    file = std::make_shared<File>();
    file->path = path;
    file->st.st_mode = S_IFREG | (mode & 07777);
    file->st.st_uid = ::geteuid();
    file->st.st_gid = ::getegid();
    file->st.st_dev = dir.st_dev;
    file->st.st_ino = nextInode_--;
    file->st.st_nlink = 1;
    names_[key] = Name{file};
    note("create " + path);
    return give(std::move(file), -1);
}

int PredictingHost::open(const char* path, int flags, unsigned mode) const { return answerOpen(AT_FDCWD, path, flags, mode); }

int PredictingHost::openAt(int dirFd, const char* name, int flags, unsigned mode) const {
    return answerOpen(dirFd, name, flags, mode);
}

ssize_t PredictingHost::read(int fd, void* into, std::size_t count) const {
    Descriptor* d = given(fd);
    if (d == nullptr) return under_.read(fd, into, count);
    if (d->real < 0) return 0;  // a file the run made holds nothing it could read back
    return under_.read(d->real, into, count);
}

ssize_t PredictingHost::readAt(int fd, void* into, std::size_t count, std::uint64_t offset) const {
    Descriptor* d = given(fd);
    if (d == nullptr) return under_.readAt(fd, into, count, offset);
    if (d->real < 0) return 0;
    return under_.readAt(d->real, into, count, offset);
}

ssize_t PredictingHost::write(int fd, const void* from, std::size_t count) const {
    (void)from;  // recorded, not written
    Descriptor* d = given(fd);
    if (d == nullptr) {
        note("write " + std::to_string(count) + " bytes to descriptor " + std::to_string(fd));
        return static_cast<ssize_t>(count);
    }
    const std::uint64_t end = d->position + count;
    if (!roomFor(*d->file, std::max(end, d->file->size))) return fail(ENOSPC);
    d->file->size = std::max(end, d->file->size);
    d->position = end;
    note("write " + std::to_string(count) + " bytes to " + d->file->path);
    return static_cast<ssize_t>(count);
}

ssize_t PredictingHost::writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) const {
    Descriptor* d = given(fd);
    if (d == nullptr) {
        note("write " + std::to_string(count) + " bytes to descriptor " + std::to_string(fd));
        return static_cast<ssize_t>(count);
    }
    (void)from;
    const std::uint64_t end = offset + count;
    if (!roomFor(*d->file, std::max(end, d->file->size))) return fail(ENOSPC);
    d->file->size = std::max(end, d->file->size);
    note("write " + std::to_string(count) + " bytes to " + d->file->path);
    return static_cast<ssize_t>(count);
}

int PredictingHost::truncate(int fd, std::uint64_t length) const {
    Descriptor* d = given(fd);
    if (d == nullptr) {
        note("cut descriptor " + std::to_string(fd));
        return 0;
    }
    if (!roomFor(*d->file, length)) return fail(ENOSPC);
    d->file->size = length;
    note("cut " + d->file->path + " to " + std::to_string(length) + " bytes");
    return 0;
}

int PredictingHost::sync(int fd) const {
    (void)fd;
    return 0;
}

off_t PredictingHost::seek(int fd, off_t offset, int whence) const {
    Descriptor* d = given(fd);
    if (d == nullptr) return under_.seek(fd, offset, whence);
    std::int64_t at = whence == SEEK_SET   ? offset
                      : whence == SEEK_CUR ? static_cast<std::int64_t>(d->position) + offset
                                           : static_cast<std::int64_t>(d->file->size) + offset;
    if (at < 0) return fail(EINVAL);
    d->position = static_cast<std::uint64_t>(at);
    if (d->real >= 0) under_.seek(d->real, static_cast<off_t>(at), SEEK_SET);
    return static_cast<off_t>(at);
}

int PredictingHost::close(int fd) const {
    const auto it = descriptors_.find(fd);
    if (it == descriptors_.end()) return under_.close(fd);
    if (it->second.real >= 0) under_.close(it->second.real);
    descriptors_.erase(it);
    return 0;
}

int PredictingHost::changeMode(int fd, unsigned mode) const {
    if (Descriptor* d = given(fd)) {
        d->file->st.st_mode = (d->file->st.st_mode & S_IFMT) | (mode & 07777);
        note("set the mode of " + d->file->path);
    } else {
        note("set the mode of descriptor " + std::to_string(fd));
    }
    return 0;
}

int PredictingHost::changeOwner(int fd, uid_t owner, gid_t group) const {
    if (Descriptor* d = given(fd)) {
        if (owner != static_cast<uid_t>(-1)) d->file->st.st_uid = owner;
        if (group != static_cast<gid_t>(-1)) d->file->st.st_gid = group;
        note("set the owner of " + d->file->path);
    } else {
        note("set the owner of descriptor " + std::to_string(fd));
    }
    return 0;
}

int PredictingHost::renameAt(int fromDir, const char* from, int toDir, const char* to) const {
    NameKey fromKey, toKey;
    struct stat fromDirSt {}, toDirSt {};
    std::string fromDirPath, toDirPath;
    if (!placeOf(fromDir, from, fromKey, fromDirSt, fromDirPath)) return -1;
    if (!placeOf(toDir, to, toKey, toDirSt, toDirPath)) return -1;
    std::shared_ptr<File> moved;
    struct stat fromSt {};
    if (const Name* n = nameFor(fromKey)) {
        if (!n->file) return fail(ENOENT);
        moved = n->file;
        fromSt = moved->st;
    } else {
        if (lookUp(fromDir, from, fromSt, false) != 0) return -1;
        moved = std::make_shared<File>();
        moved->path = hostName(fromDir, from);
        moved->st = fromSt;
        moved->size = static_cast<std::uint64_t>(fromSt.st_size);
    }
    if (mayChange(fromDirSt, fromDirPath, &fromSt) != 0) return -1;
    struct stat toSt {};
    const Name* there = nameFor(toKey);
    const bool toExists = there != nullptr ? there->file != nullptr : lookUp(toDir, to, toSt, false) == 0;
    if (there != nullptr && there->file) toSt = there->file->st;
    if (mayChange(toDirSt, toDirPath, toExists ? &toSt : nullptr) != 0) return -1;
    names_[toKey] = Name{moved};
    names_[fromKey] = Name{nullptr};
    note("rename " + hostName(fromDir, from) + " to " + hostName(toDir, to));
    return 0;
}

int PredictingHost::linkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const {
    std::shared_ptr<File> source;
    const std::string fromName = from;
    constexpr std::string_view procFd = "/proc/self/fd/";
    if ((flags & AT_EMPTY_PATH) != 0 && fromName.empty()) {
        if (Descriptor* d = given(fromDir)) source = d->file;
    } else if (fromName.rfind(procFd, 0) == 0) {
        if (Descriptor* d = given(std::atoi(fromName.c_str() + procFd.size()))) source = d->file;
    }
    NameKey toKey;
    struct stat toDirSt {};
    std::string toDirPath;
    if (!placeOf(toDir, to, toKey, toDirSt, toDirPath)) return -1;
    if (!source) {
        struct stat st {};
        if (lookUp(fromDir, fromName, st, (flags & AT_SYMLINK_FOLLOW) != 0) != 0) return -1;
        source = std::make_shared<File>();
        source->path = hostName(fromDir, fromName);
        source->st = st;
        source->size = static_cast<std::uint64_t>(st.st_size);
    }
    struct stat toSt {};
    const Name* there = nameFor(toKey);
    if (there != nullptr ? there->file != nullptr : lookUp(toDir, to, toSt, false) == 0) return fail(EEXIST);
    if (mayChange(toDirSt, toDirPath, nullptr) != 0) return -1;
    names_[toKey] = Name{source};
    note("link " + source->path + " as " + hostName(toDir, to));
    return 0;
}

int PredictingHost::unlinkAt(int dirFd, const char* name, int flags) const {
    NameKey key;
    struct stat dir {};
    std::string dirPath;
    if (!placeOf(dirFd, name, key, dir, dirPath)) return -1;
    struct stat st {};
    if (const Name* n = nameFor(key)) {
        if (!n->file) return fail(ENOENT);
        st = n->file->st;
    } else if (lookUp(dirFd, name, st, false) != 0) {
        return -1;
    }
    if ((flags & AT_REMOVEDIR) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (mayChange(dir, dirPath, &st) != 0) return -1;
    names_[key] = Name{nullptr};
    note("remove " + hostName(dirFd, name));
    return 0;
}

int PredictingHost::statusAt(int dirFd, const char* name, struct stat& st, int flags) const {
    NameKey key;
    struct stat dir {};
    std::string dirPath;
    if (!names_.empty() && (flags & AT_EMPTY_PATH) == 0 && placeOf(dirFd, name, key, dir, dirPath))
        if (const Name* n = nameFor(key)) {
            if (!n->file) return fail(ENOENT);
            st = n->file->st;
            st.st_size = static_cast<off_t>(n->file->size);
            return 0;
        }
    if ((flags & AT_EMPTY_PATH) != 0 && name[0] == '\0' && given(dirFd) != nullptr) return descriptorStatus(dirFd, st);
    return under_.statusAt(dirFd, name, st, flags);
}

int PredictingHost::status(const char* path, struct stat& st) const { return statusAt(AT_FDCWD, path, st, 0); }

int PredictingHost::linkStatus(const char* path, struct stat& st) const {
    return statusAt(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

int PredictingHost::descriptorStatus(int fd, struct stat& st) const {
    Descriptor* d = given(fd);
    if (d == nullptr) return under_.descriptorStatus(fd, st);
    st = d->file->st;
    st.st_size = static_cast<off_t>(d->file->size);
    return 0;
}

int PredictingHost::inodeFlags(int fd, int& flags) const {
    if (given(fd) == nullptr) return under_.inodeFlags(fd, flags);
    flags = 0;
    return 0;
}

int PredictingHost::control(int fd, int command, long argument) const {
    Descriptor* d = given(fd);
    if (d == nullptr) return under_.control(fd, command, argument);
    switch (command) {
        case F_DUPFD:
        case F_DUPFD_CLOEXEC: {
            const int real = d->real >= 0 ? under_.control(d->real, F_DUPFD_CLOEXEC, 0) : -1;
            Descriptor copy = *d;
            return give(copy.file, real);
        }
        case F_GETFD: return FD_CLOEXEC;
        case F_GETFL: return O_WRONLY;
        default: return 0;
    }
}

int PredictingHost::lock(int fd, int command, struct flock& lock) const {
    if (given(fd) == nullptr) return under_.lock(fd, command, lock);
    if (command == F_OFD_GETLK || command == F_GETLK) lock.l_type = F_UNLCK;
    return 0;
}

int PredictingHost::duplicateOnto(int from, int onto) const {
    if (Descriptor* d = given(from)) {
        Descriptor copy = *d;
        copy.real = -1;
        descriptors_[onto] = copy;
    }
    note("make descriptor " + std::to_string(onto) + " a copy of " + std::to_string(from));
    return onto;
}

int PredictingHost::writeAttribute(int fd, const char* name, const void*, std::size_t, int) const {
    const Descriptor* d = given(fd);
    note(std::string("set the attribute ") + name + " of " + (d ? d->file->path : "descriptor " + std::to_string(fd)));
    return 0;
}

int PredictingHost::removeAttribute(int fd, const char* name) const {
    const Descriptor* d = given(fd);
    note(std::string("remove the attribute ") + name + " of " + (d ? d->file->path : "descriptor " + std::to_string(fd)));
    return 0;
}

}  // namespace host
