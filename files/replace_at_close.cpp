#include "files/replace_at_close.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_seam.h"
#include "host/link_policy.h"
#include "process/runtime.h"

namespace platform {
namespace {

// The longest name one directory entry takes (NAME_MAX on Linux file
// systems); every temporary name is built to fit it.
constexpr std::size_t nameLimit = 255;

// A temporary file of a replacement, kept where a signal handler can read it
// without allocating: its directory's descriptor and its name there, so that
// removing it never depends on the length of the directory's path or on the
// current directory. `used` is set only after the slot is complete.
struct PendingTemp {
    volatile std::sig_atomic_t used = 0;
    int dirFd = -1;
    std::array<char, nameLimit + 1> name{};
};

struct PendingTemps {
    unsigned counter = 0;  // makes each temporary name of the process new
    std::array<PendingTemp, 16> slots;
};

// The process's one list: a signal handler has no other way to reach the
// files it must remove. Constant-initialised, so the handler never meets a
// lazy start-up.
constinit PendingTemps pending{};

// Gives the slot that now holds `name` in `dirFd`, or -1 when all are taken
// or the name does not fit a slot (which tempName never makes).
int registerTemp(int dirFd, const std::string& name) {
    if (name.size() > nameLimit) return -1;
    for (std::size_t i = 0; i < pending.slots.size(); ++i) {
        PendingTemp& slot = pending.slots[i];
        if (slot.used) continue;
        slot.dirFd = dirFd;
        std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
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
FileError resolveLinks(const std::string& path, std::string& resolved) {
    std::vector<uid_t> owners;
    return seam::walkChain(path, owners, resolved);
}

// A temporary name is `.<stem>.<pid>.<16 hex digits>.tmp`: the stem has what
// the rest leaves, with ten digits allowed for the process number.
constexpr std::size_t fixedPart = 1 + 1 + 10 + 1 + 16 + 4;
constexpr std::size_t stemLimit = nameLimit - fixedPart;
// A cut stem ends in "~" and eight hexadecimal digits of a hash.
constexpr std::size_t hashPart = 9;
// The longest path the host takes. Most file systems see only the name in
// its directory, but FUSE ones (bindfs) rebuild the whole path, and refuse
// a name that would take it past this.
constexpr std::size_t pathLimit = 4095;

// The stem's room in a directory whose path is `dirLength` bytes long: what
// keeps the temporary name within a name's limit and its path within the
// host's, but never less than the hash alone.
std::size_t stemRoom(std::size_t dirLength) {
    if (dirLength + 1 + fixedPart + hashPart >= pathLimit) return hashPart;
    return std::min(stemLimit, pathLimit - dirLength - 1 - fixedPart);
}

// The part of a temporary name that says whose it is: the final name, or
// where that leaves too little room, its first bytes, "~" and a hash of the
// whole name, so that every name the file system takes has a temporary name
// that fits beside it. The same final name in the same directory always
// gets the same stem, which the sweep of leftovers relies on.
std::string tempStem(std::string_view base, std::size_t room) {
    if (base.size() <= room) return std::string(base);
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
    std::string stem(base.substr(0, room - hashPart));
    stem += '~';
    for (int shift = 28; shift >= 0; shift -= 4) stem += "0123456789abcdef"[(hash >> shift) & 0xF];
    return stem;
}

// A name for a temporary file of stem `stem` that no other run uses: the
// process number and 64 random bits, so that files left by killed runs
// never stand in the way. Never longer than nameLimit.
std::string tempName(std::string_view stem) {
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
    // Appended piece by piece: GCC's Release build sees a false overlap
    // (-Wrestrict) in a chain of operator+ on a temporary.
    std::string name = ".";
    name += stem;
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += hex;
    name += ".tmp";
    return name;
}

// Whether `name` is a temporary name tempName gives for stem `stem`.
bool isTempName(std::string_view name, std::string_view stem) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + stem.size() + 1 + 1 + 1 + 16 + suffix.size()) return false;
    if (name[0] != '.' || name.substr(1, stem.size()) != stem || name[1 + stem.size()] != '.') return false;
    if (name.substr(name.size() - suffix.size()) != suffix) return false;
    std::string_view rest = name.substr(2 + stem.size(), name.size() - 2 - stem.size() - suffix.size());
    if (rest.size() < 18 || rest[rest.size() - 17] != '.') return false;
    for (char c : rest.substr(rest.size() - 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::string_view digits = rest.substr(0, rest.size() - 17);
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// A temporary file is alive while the run that made it holds the lock it
// took on it (lockWhole), from its creation to its rename or removal: the
// lock belongs to the open file, so it goes with the run whatever ends it,
// and says the same to every process that tests it, in another PID
// namespace or on another host of a shared file system, where a process
// number in the name would say nothing.

// Removes the leftover `name` in `dirFd` when no run holds its lock: it is
// opened and locked here first, so that a run which has only just created
// it sees the lock and takes another name (claimTemp), and removed only
// while the name is still the file that was locked. A file that cannot be
// opened or locked is left alone.
void removeIfUnlocked(int dirFd, const char* name) {
    struct stat seen{};
    if (::fstatat(dirFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    bool forWriting = false;
    const int fd = seam::uncounted::openLeftover(dirFd, name, forWriting);
    if (fd < 0) return;
    struct stat opened{};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev &&
        opened.st_ino == seen.st_ino && seam::uncounted::lockWhole(fd, forWriting) == 0) {
        struct stat now{};
        if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
            now.st_ino == opened.st_ino)
            seam::uncounted::unlinkAt(dirFd, name);
    }
    ::close(fd);
}

// Removes the temporary files of stem `stem` in `dirFd` that runs ended by
// SIGKILL (or a power cut) left: regular files named as tempName names
// them whose lock nobody holds. A live run's files, whoever runs it and
// wherever, and other names are left alone.
void removeLeftovers(int dirFd, std::string_view stem) {
    int listFd = seam::uncounted::openListing(dirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (isTempName(entry->d_name, stem)) removeIfUnlocked(dirFd, entry->d_name);
    }
    ::closedir(dir);
}

// Marks the new file `fd`, just created as `name` in `dirFd`, as alive: its
// lock taken, and the name still its own (a sweep that locked it first may
// have removed it). False when a sweep got there first; a file system
// without such locks leaves it unmarked, where no sweep can lock it either.
bool claimTemp(int dirFd, const std::string& name, int fd) {
    const int error = seam::uncounted::lockWhole(fd, true);
    if (error == EAGAIN) return false;
    if (error != 0) return true;
    struct stat mine{}, there{};
    return ::fstat(fd, &mine) == 0 && ::fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Creates a new temporary file of stem `stem` in `dirFd` (O_EXCL, a fresh
// name on each clash), locked as alive; gives 0 and the descriptor and
// name, or the host error.
int createTemp(int dirFd, const std::string& stem, std::string& temp, int& fd) {
    fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempName(stem);
        fd = seam::uncounted::createAt(dirFd, temp);
        if (fd < 0) {
            if (errno != EEXIST) return errno;
            continue;
        }
        if (claimTemp(dirFd, temp, fd)) return 0;
        ::close(fd);
        fd = -1;
        seam::uncounted::unlinkAt(dirFd, temp);  // unless the sweep that locked it already has
    }
    return EEXIST;
}

// An unnamed file in `dirFd` (O_TMPFILE), which disappears with its
// descriptor whatever ends the process, SIGKILL included; -1 where the file
// system or the host cannot give one and link it in later (/proc is needed
// for that unless the process may use AT_EMPTY_PATH).
int openUnnamed(const Host& host, int dirFd) {
    if (!host.unnamedTempFilesAllowed() || ::access("/proc/self/fd", X_OK) != 0) return -1;
    return seam::uncounted::createUnnamedAt(dirFd);
}

// The name to be written, as examined before anything is made.
struct Target {
    enum class Kind : unsigned char {
        replaced,     // a regular file, or nothing yet: replaced at close
        direct,       // a character device, FIFO or socket: written as it is
        unreachable,  // a regular file its resolved name does not reach (a
                      // /proc link to a deleted file): written in place
    };
    Kind kind = Kind::replaced;
    bool exists = false;
    struct stat st{};  // what stands there, when it exists
    std::string dir;   // the directory the final name is in
    std::string base;  // the final name's last component
};

// The one place where the target of a write is looked at: the links followed
// to the name finally written, and what the file there is (by stat, not by
// how its name is spelt: /proc/self/cwd/x.pcb and /dev/../tmp/x.pcb are
// regular files like any other). A directory or block device is refused, as
// is a final name too long for the file system.
FileError examineTarget(const std::string& hostPath, Target& target) {
    target = Target{};
    // A link another account planted is refused before anything else is
    // looked at through it.
    if (FileError e = seam::checkLinks(hostPath)) return e;
    if (::stat(hostPath.c_str(), &target.st) == 0) {
        target.exists = true;
        if (S_ISDIR(target.st.st_mode)) return {errAccessDenied, EISDIR};
        if (S_ISBLK(target.st.st_mode)) return located({errAccessDenied, ENOTSUP}, hostPath, "a block device");
        // A socket takes no open(2): nothing can be written to it as a file.
        if (S_ISSOCK(target.st.st_mode)) return {errAccessDenied, 0, false, {}, "a socket, not a file"};
        if (!S_ISREG(target.st.st_mode)) {
            target.kind = Target::Kind::direct;
            return {};
        }
        // No write permission bit is the DOS read-only attribute: refused
        // whoever runs the program, root included.
        if (seam::readOnlyAttribute(target.st.st_mode)) return {errAccessDenied, EACCES};
        if (::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0) return seam::openError(errno);
    } else if (errno != ENOENT) {
        return seam::openError(errno);
    }
    std::string resolved;
    if (FileError e = resolveLinks(hostPath, resolved)) return e;
    const std::size_t slash = resolved.rfind('/');
    target.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    target.base = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (target.base.empty() || target.base == "." || target.base == "..") return {errAccessDenied, EISDIR};
    if (target.base.size() > nameLimit) return {errPathNotFound, ENAMETOOLONG};
    if (target.exists) {
        struct stat there{};
        if (::stat(resolved.c_str(), &there) != 0 || there.st_dev != target.st.st_dev ||
            there.st_ino != target.st.st_ino)
            target.kind = Target::Kind::unreachable;
    }
    return {};
}

// The extended attributes a replaced file keeps: its POSIX ACL and the
// user's own (user.*). The host's own (security labels, trusted.*) are what
// the host gives a new file.
constexpr std::string_view aclName = "system.posix_acl_access";
bool keptAttribute(std::string_view name) { return name == aclName || name.starts_with("user."); }

struct Attribute {
    std::string name, value;
};

// The attributes of the file at `hostPath` that its replacement keeps;
// false when one of them cannot be read, so could not be kept.
bool readKeptAttributes(const std::string& hostPath, std::vector<Attribute>& kept) {
    kept.clear();
    std::string names;
    const int error = seam::uncounted::listAttributes(hostPath, names);
    if (error == ENOTSUP) return true;  // a file system without them: none to keep
    if (error != 0) return false;
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find('\0', at);
        if (end == std::string::npos) end = names.size();
        Attribute attribute{names.substr(at, end - at), {}};
        at = end + 1;
        if (!keptAttribute(attribute.name)) continue;
        const int e = seam::uncounted::readAttribute(hostPath, attribute.name, attribute.value);
        if (e == ENODATA) continue;  // gone since the listing
        if (e != 0) return false;
        kept.push_back(std::move(attribute));
    }
    return true;
}

// Gives the new file `fd` the old file's attributes, and no ACL where the
// old one had none (a new file takes one from its directory's default
// ACL); false when that cannot be done.
bool giveKeptAttributes(int fd, const std::vector<Attribute>& kept) {
    bool acl = false;
    for (const Attribute& attribute : kept) acl = acl || attribute.name == aclName;
    if (!acl) {
        const int error = seam::uncounted::removeAttribute(fd, std::string(aclName));
        if (error != 0 && error != ENODATA && error != ENOTSUP) return false;
    }
    for (const Attribute& attribute : kept)
        if (seam::uncounted::writeAttribute(fd, attribute.name, attribute.value) != 0) return false;
    return true;
}

// The length of directory `dir`'s path from the root: a relative one is
// taken from the current directory (0 when the host cannot say).
std::size_t pathLength(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/') return dir.size();
    std::string current;
    if (!seam::uncounted::currentDirectory(current)) return 0;
    return dir == "." ? current.size() : current.size() + 1 + dir.size();
}

// Whether a rename over `file` in `dir` would be refused: in a sticky
// directory only the file's owner, the directory's owner or a privileged
// process may replace a file.
bool renameRefused(const struct stat& dir, const struct stat& file) {
    const uid_t self = ::geteuid();
    return (dir.st_mode & S_ISVTX) != 0 && self != 0 && file.st_uid != self && dir.st_uid != self;
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : host_(other.host_),
      fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      dirReadable_(other.dirReadable_),
      mode_(std::exchange(other.mode_, Mode::closed)),
      tempSlot_(std::exchange(other.tempSlot_, -1)),
      written_(other.written_),
      inPlaceNow_(other.inPlaceNow_),
      finalName_(std::move(other.finalName_)),
      stem_(std::move(other.stem_)),
      tempName_(std::move(other.tempName_)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        abandon();
        host_ = other.host_;
        fd_ = std::exchange(other.fd_, -1);
        lockFd_ = std::exchange(other.lockFd_, -1);
        dirFd_ = std::exchange(other.dirFd_, -1);
        dirReadable_ = other.dirReadable_;
        mode_ = std::exchange(other.mode_, Mode::closed);
        tempSlot_ = std::exchange(other.tempSlot_, -1);
        written_ = other.written_;
        inPlaceNow_ = other.inPlaceNow_;
        finalName_ = std::move(other.finalName_);
        stem_ = std::move(other.stem_);
        tempName_ = std::move(other.tempName_);
    }
    return *this;
}

FileError ReplacingFile::open(Host& host, const std::string& hostPath) {
    abandon();
    host_ = &host;
    inPlaceNow_ = false;
    Target target;
    if (FileError e = examineTarget(hostPath, target)) return e;
    // Never one of the run's own inputs, however it is named.
    if (FileError e = host.runFiles().claimOutput(target.exists ? &target.st : nullptr, hostPath)) return e;

    if (target.kind == Target::Kind::direct) {
        int fd = -1;
        if (FileError e = seam::openForWriting(host, hostPath, fd)) {
            // Nobody has the FIFO open for reading: what is written would go
            // nowhere (and a blocking open would wait for ever).
            if (!e.injected && e.hostError == ENXIO && S_ISFIFO(target.st.st_mode))
                return {errWriteFailure, ENXIO, false, {}, "a FIFO that no process reads"};
            return e;
        }
        // What was opened is what was examined: a name swapped for a
        // regular file or a block device in between is refused.
        struct stat st{};
        if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return {errAccessDenied, ENOTSUP};
        }
        fd_ = fd;
        mode_ = Mode::direct;
        return {};
    }

    // Every name is made in the final name's directory, by its descriptor:
    // the rename at close stays on one file system, and no name depends on
    // the length of the directory's path.
    if (FileError e = seam::openDirectory(host, target.dir, dirFd_, dirReadable_)) return e;
    struct stat dirSt{};
    if (::fstat(dirFd_, &dirSt) != 0) {
        const int error = errno;
        abandon();
        return {errAccessDenied, error};
    }
    finalName_ = target.base;
    stem_ = tempStem(target.base, stemRoom(pathLength(target.dir)));
    written_ = 0;

    // The existing target itself, written in place and cut at commit.
    auto inPlace = [&](const std::string& path) -> FileError {
        int fd = seam::uncounted::openInPlace(path);
        if (fd < 0) {
            const int error = errno;
            abandon();
            return seam::openError(error);
        }
        fd_ = fd;
        mode_ = Mode::inPlace;
        return {};
    };
    if (target.kind == Target::Kind::unreachable) return inPlace(hostPath);
    if (target.exists && renameRefused(dirSt, target.st)) return inPlace(hostPath);
    // A file of more than one name is written where it is, so that every
    // name shows the new file; a new file would take only this one.
    if (target.exists && target.st.st_nlink > 1) return inPlace(hostPath);
    // An append-only or immutable directory takes no rename and lets no name
    // go: a temporary file there could never be removed again.
    bool appendOnly = false, immutable = false;
    if (seam::uncounted::directoryFlags(dirFd_, dirReadable_, appendOnly, immutable) == 0 && (appendOnly || immutable)) {
        if (target.exists) return inPlace(hostPath);
        abandon();
        return {errAccessDenied, EPERM, false, {},
                appendOnly ? "its folder is append-only (chattr +a): no file is made there that could not be removed again"
                           : "its folder is immutable (chattr +i)"};
    }
    // The old file's ACL and attributes go to the new one; where they cannot
    // be read, the old file is written in place and keeps them.
    std::vector<Attribute> kept;
    if (target.exists && !readKeptAttributes(hostPath, kept)) return inPlace(hostPath);

    if (dirReadable_) removeLeftovers(dirFd_, stem_);
    int fd = openUnnamed(host, dirFd_);
    Mode mode = Mode::unnamed;
    if (fd >= 0) {
        // Alive from the start, for the moment it has a name.
        seam::uncounted::lockWhole(fd, true);
    } else {
        mode = Mode::named;
        SignalHold hold;  // created and registered for removal as one step
        std::string temp;
        int error = createTemp(dirFd_, stem_, temp, fd);
        // The directory takes no new file, or no name as long as the
        // temporary one (a file system that builds whole paths). A target
        // that exists and may be written is then written in place, as a
        // plain replace does.
        if ((error == EACCES || error == EPERM || error == ENAMETOOLONG) && target.exists) return inPlace(hostPath);
        if (error != 0) {
            abandon();
            if (error == ENOENT) return {errPathNotFound, ENOENT};
            if (error == EEXIST) return {errAccessDenied, EEXIST};
            if (error == ENAMETOOLONG) return {errPathNotFound, ENAMETOOLONG};
            return seam::openError(error);
        }
        tempSlot_ = registerTemp(dirFd_, temp);
        if (tempSlot_ < 0) {
            ::close(fd);
            seam::uncounted::unlinkAt(dirFd_, temp);
            abandon();
            return {errTooManyOpenFiles, EMFILE};
        }
        tempName_ = std::move(temp);
    }
    fd_ = fd;
    mode_ = mode;
    // A second descriptor of the new file holds its lock past the close
    // before the rename, until the rename is done.
    lockFd_ = seam::uncounted::duplicate(fd);
    if (lockFd_ < 0) {
        const int error = errno;
        abandon();
        return seam::openError(error);
    }
    if (target.exists) {
        // The new file takes over the old one's attributes (while it is
        // still this process's own, as setting them needs), permissions
        // and, where the host allows it, owner.
        if (!giveKeptAttributes(fd, kept)) {
            dropNewFile();
            return inPlace(hostPath);
        }
        ::fchmod(fd, target.st.st_mode & 07777);
        if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
            // Keeping our own ownership is fine.
        }
    } else {
        // A DOS create gives a file that may be read and written again: the
        // next run must be able to replace it, whatever the umask.
        struct stat st{};
        if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
            ::fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
    }
    return {};
}

FileError ReplacingFile::write(const void* bytes, std::size_t count) {
    if (fd_ < 0) return {errAccessDenied, EBADF};
    FileError e = seam::write(*host_, fd_, bytes, count);
    if (!e) written_ += count;
    return e;
}

FileError ReplacingFile::commit() {
    if (fd_ < 0) return {};
    FileError e;
    if (mode_ == Mode::inPlace) {
        // What the old chart had beyond the new one's end goes.
        e = seam::truncate(*host_, fd_, written_);
    }
    // The file's bytes on disk before it takes the final name.
    if (mode_ != Mode::direct && !e) e = seam::flush(*host_, fd_);
    // The rename step, one counted call: the unnamed file's link to a
    // temporary name (linkUnnamed), or the named file's rename below.
    const bool renames = mode_ == Mode::named || mode_ == Mode::unnamed;
    if (mode_ == Mode::unnamed && !e) e = linkUnnamed();
    // Closed, and its failure seen, before the rename: a failed close leaves
    // the final name as it was, so the exit status says what it holds.
    if (::close(fd_) != 0 && errno != EINTR && !e) e = {errWriteFailure, errno};
    fd_ = -1;
    bool renamed = false;
    if (renames && !e) {
        e = mode_ == Mode::unnamed ? seam::uncounted::renameAt(dirFd_, tempName_, finalName_)
                                   : seam::renameAt(*host_, dirFd_, tempName_, finalName_);
        renamed = !e;
    }
    inPlaceNow_ = !e && (renamed || mode_ == Mode::inPlace);
    {
        SignalHold hold;
        if (!renamed && tempSlot_ >= 0) seam::uncounted::unlinkAt(dirFd_, tempName_);
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    // The temporary name is gone: its lock may go too.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    // The directory's new entry on disk too (an in-place write changed no
    // entry, but its length is flushed with the file above).
    if (!e && (renamed || mode_ == Mode::inPlace)) e = syncDirectory();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
    mode_ = Mode::closed;
    tempName_.clear();
    finalName_.clear();
    stem_.clear();
    return e;
}

// Flushes the directory's entries. A directory this process may not list
// cannot be flushed by its descriptor; its file system is then synced whole.
// A file system that cannot flush a directory (EINVAL) keeps none in memory.
FileError ReplacingFile::syncDirectory() const {
    if (dirFd_ < 0) return {};
    if (!dirReadable_) {
        ::sync();
        return {};
    }
    const int error = seam::uncounted::flushDirectory(dirFd_);
    if (error != 0 && error != EINVAL && error != EROFS)
        return {errWriteFailure, error, false, {},
                std::string("the new file is in place but its folder could not be flushed: ") + std::strerror(error)};
    return {};
}

// The new file removed (an unnamed one goes with its descriptors), the
// directory kept open.
void ReplacingFile::dropNewFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (tempSlot_ >= 0) {
        SignalHold hold;
        seam::uncounted::unlinkAt(dirFd_, tempName_);
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    tempName_.clear();
    mode_ = Mode::closed;
}

void ReplacingFile::abandon() {
    dropNewFile();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
    finalName_.clear();
    stem_.clear();
}

// Gives the unnamed file a fresh temporary name beside the final one,
// registered for removal from the moment it has it.
FileError ReplacingFile::linkUnnamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = tempName(stem_);
        SignalHold hold;  // linked and registered as one step
        int slot = registerTemp(dirFd_, temp);
        if (slot < 0) return {errTooManyOpenFiles, EMFILE};
        bool taken = false;
        if (FileError e = seam::linkAt(*host_, fd_, dirFd_, temp, taken)) {
            unregisterTemp(slot);
            if (taken) continue;
            return e;
        }
        tempSlot_ = slot;
        tempName_ = temp;
        return {};
    }
    return {errAccessDenied, EEXIST};
}

FileError writeFileReplacing(Host& host, const std::string& hostPath, std::span<const std::uint8_t> bytes) {
    ReplacingFile file;
    if (FileError e = file.open(host, hostPath)) return e;
    if (FileError e = file.write(bytes.data(), bytes.size())) return e;  // abandoned on the way out
    return file.commit();
}

FileError writeFileReplacing(Host& host, const std::string& hostPath, std::string_view bytes) {
    return writeFileReplacing(
        host, hostPath, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void removePendingTempFiles() {
    for (PendingTemp& slot : pending.slots) {
        if (!slot.used) continue;
        ::unlinkat(slot.dirFd, slot.name.data(), 0);
        slot.used = 0;
    }
}

}  // namespace platform
