#include "files/replace_at_close.h"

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
#include "host/signal_hold.h"
#include "files/temp_registry.h"

namespace files {
namespace {

// Follows symbolic links from `path` to the name that is finally written;
// that name need not exist yet (a dangling link creates its target).
host::FileError resolveLinks(const host::Host& host, const std::string& path, std::string& resolved) {
    std::vector<uid_t> owners;
    return host::seam::walkChain(host, path, owners, resolved);
}

// An unnamed file in `dirFd` (O_TMPFILE), which disappears with its
// descriptor whatever ends the process, SIGKILL included; -1 where the file
// system or the host cannot give one and link it in later (/proc is needed
// for that unless the process may use AT_EMPTY_PATH).
int openUnnamed(const host::Host& host, int dirFd) {
    if (host::seam::uncounted::accessible(host, "/proc/self/fd", host::access::search, true) != 0) return -1;
    return host::seam::uncounted::createUnnamedAt(host, dirFd);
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
    host::FileStatus st;  // what stands there, when it exists
    std::string dir;   // the directory the final name is in
    std::string base;  // the final name's last component
};

// The one place where the target of a write is looked at: the links followed
// to the name finally written, and what the file there is (by stat, not by
// how its name is spelt: /proc/self/cwd/x.pcb and /dev/../tmp/x.pcb are
// regular files like any other). A directory or block device is refused, as
// is a final name too long for the file system.
host::FileError examineTarget(const host::Host& host, const std::string& hostPath, Target& target) {
    target = Target{};
    // A link another account planted is refused before anything else is
    // looked at through it.
    if (host::FileError e = host::seam::checkLinks(host, hostPath)) return e;
    if (host::seam::uncounted::status(host, hostPath, target.st) == 0) {
        target.exists = true;
        if (target.st.directory()) return {host::errAccessDenied, EISDIR};
        if (target.st.kind == host::FileKind::blockDevice) return host::located({host::errAccessDenied, ENOTSUP}, hostPath, "a block device");
        // A socket takes no open(2): nothing can be written to it as a file.
        if (target.st.kind == host::FileKind::socket) return {host::errAccessDenied, 0, false, {}, "a socket, not a file"};
        if (!target.st.regular()) {
            target.kind = Target::Kind::direct;
            return {};
        }
        // No write permission bit is the DOS read-only attribute: refused
        // whoever runs the program, root included.
        if (host::seam::readOnlyAttribute(target.st.permissions)) return {host::errAccessDenied, EACCES};
        if (const int error = host::seam::uncounted::accessible(host, hostPath, host::access::write); error != 0)
            return host::hostFailure(host::Operation::stat, error);
    } else if (errno != ENOENT) {
        return host::hostFailure(host::Operation::stat, errno);
    }
    std::string resolved;
    if (host::FileError e = resolveLinks(host, hostPath, resolved)) return e;
    const std::size_t slash = resolved.rfind('/');
    target.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    target.base = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (target.base.empty() || target.base == "." || target.base == "..") return {host::errAccessDenied, EISDIR};
    if (target.base.size() > tempNameLimit) return {host::errPathNotFound, ENAMETOOLONG};
    if (target.exists) {
        host::FileStatus there;
        if (host::seam::uncounted::status(host, resolved, there) != 0 || !there.sameFile(target.st))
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
bool readKeptAttributes(const host::Host& host, const std::string& hostPath, std::vector<Attribute>& kept) {
    kept.clear();
    std::string names;
    const int error = host::seam::uncounted::listAttributes(host, hostPath, names);
    if (error == ENOTSUP) return true;  // a file system without them: none to keep
    if (error != 0) return false;
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find('\0', at);
        if (end == std::string::npos) end = names.size();
        Attribute attribute{names.substr(at, end - at), {}};
        at = end + 1;
        if (!keptAttribute(attribute.name)) continue;
        const int e = host::seam::uncounted::readAttribute(host, hostPath, attribute.name, attribute.value);
        if (e == ENODATA) continue;  // gone since the listing
        if (e != 0) return false;
        kept.push_back(std::move(attribute));
    }
    return true;
}

// Gives the new file `fd` the old file's attributes, and no ACL where the
// old one had none (a new file takes one from its directory's default
// ACL); false when that cannot be done.
bool giveKeptAttributes(const host::Host& host, int fd, const std::vector<Attribute>& kept) {
    bool acl = false;
    for (const Attribute& attribute : kept) acl = acl || attribute.name == aclName;
    if (!acl) {
        const int error = host::seam::uncounted::removeAttribute(host, fd, std::string(aclName));
        if (error != 0 && error != ENODATA && error != ENOTSUP) return false;
    }
    for (const Attribute& attribute : kept)
        if (host::seam::uncounted::writeAttribute(host, fd, attribute.name, attribute.value) != 0) return false;
    return true;
}

// The length of directory `dir`'s path from the root: a relative one is
// taken from the current directory (0 when the host cannot say).
std::size_t pathLength(const host::Host& host, const std::string& dir) {
    if (!dir.empty() && dir[0] == '/') return dir.size();
    std::string current;
    if (!host::seam::uncounted::currentDirectory(host, current)) return 0;
    return dir == "." ? current.size() : current.size() + 1 + dir.size();
}

// Whether a rename over `file` in `dir` would be refused: in a sticky
// directory only the file's owner, the directory's owner or a privileged
// process may replace a file.
bool renameRefused(const host::FileStatus& dir, const host::FileStatus& file) {
    const std::uint32_t self = host::effectiveUser();
    return (dir.permissions & host::permission::sticky) != 0 && self != 0 && file.owner != self && dir.owner != self;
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
      flushed_(std::exchange(other.flushed_, false)),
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
        flushed_ = std::exchange(other.flushed_, false);
        finalName_ = std::move(other.finalName_);
        stem_ = std::move(other.stem_);
        tempName_ = std::move(other.tempName_);
    }
    return *this;
}

host::FileError ReplacingFile::open(host::Host& host, const std::string& hostPath) {
    abandon();
    host_ = &host;
    inPlaceNow_ = false;
    Target target;
    if (host::FileError e = examineTarget(host, hostPath, target)) return e;
    // Never one of the run's own inputs, however it is named.
    if (host::FileError e = host.runFiles().claimOutput(target.exists ? &target.st : nullptr, hostPath)) return e;

    if (target.kind == Target::Kind::direct) {
        int fd = -1;
        if (host::FileError e = host::seam::openForWriting(host, hostPath, fd)) {
            // Nobody has the FIFO open for reading: what is written would go
            // nowhere (and a blocking open would wait for ever).
            if (!e.injected && e.hostError == ENXIO && target.st.kind == host::FileKind::fifo)
                return {host::errWriteFailure, ENXIO, false, {}, "a FIFO that no process reads"};
            return e;
        }
        // What was opened is what was examined: a name swapped for a
        // regular file or a block device in between is refused.
        host::FileStatus st;
        if (host::seam::uncounted::descriptorStatus(host, fd, st) != 0 || st.regular() || st.kind == host::FileKind::blockDevice ||
            st.directory()) {
            host::seam::uncounted::close(host, fd);
            return {host::errAccessDenied, ENOTSUP};
        }
        fd_ = fd;
        mode_ = Mode::direct;
        return {};
    }

    // Every name is made in the final name's directory, by its descriptor:
    // the rename at close stays on one file system, and no name depends on
    // the length of the directory's path.
    if (host::FileError e = host::seam::openDirectory(host, target.dir, dirFd_, dirReadable_)) return e;
    host::FileStatus dirSt;
    if (host::seam::uncounted::descriptorStatus(host, dirFd_, dirSt) != 0) {
        const int error = errno;
        abandon();
        return host::hostFailure(host::Operation::stat, error);
    }
    finalName_ = target.base;
    stem_ = tempStem(target.base, stemRoom(pathLength(host, target.dir)));
    written_ = 0;

    // The existing target itself, written in place and cut at commit.
    auto inPlace = [&](const std::string& path) -> host::FileError {
        int fd = host::seam::uncounted::openInPlace(host, path);
        if (fd < 0) {
            const int error = errno;
            abandon();
            return host::hostFailure(host::Operation::open, error);
        }
        fd_ = fd;
        mode_ = Mode::inPlace;
        return {};
    };
    if (target.kind == Target::Kind::unreachable) return inPlace(hostPath);
    if (target.exists && renameRefused(dirSt, target.st)) return inPlace(hostPath);
    // A file of more than one name is written where it is, so that every
    // name shows the new file; a new file would take only this one.
    if (target.exists && target.st.links > 1) return inPlace(hostPath);
    // An append-only or immutable directory takes no rename and lets no name
    // go: a temporary file there could never be removed again.
    bool appendOnly = false, immutable = false;
    if (host::seam::uncounted::directoryFlags(host, dirFd_, dirReadable_, appendOnly, immutable) == 0 && (appendOnly || immutable)) {
        if (target.exists) return inPlace(hostPath);
        abandon();
        return {host::errAccessDenied, EPERM, false, {},
                appendOnly ? "its folder is append-only (chattr +a): no file is made there that could not be removed again"
                           : "its folder is immutable (chattr +i)"};
    }
    // The old file's ACL and attributes go to the new one; where they cannot
    // be read, the old file is written in place and keeps them.
    std::vector<Attribute> kept;
    if (target.exists && !readKeptAttributes(host, hostPath, kept)) return inPlace(hostPath);

    if (dirReadable_) removeLeftovers(dirFd_, stem_);
    int fd = openUnnamed(host, dirFd_);
    Mode mode = Mode::unnamed;
    if (fd >= 0) {
        // Alive from the start, for the moment it has a name.
        host::seam::uncounted::lockWhole(host, fd, true);
    } else {
        mode = Mode::named;
        host::SignalHold hold;  // created and registered for removal as one step
        std::string temp;
        int error = createTemp(dirFd_, stem_, temp, fd);
        // The directory takes no new file, or no name as long as the
        // temporary one (a file system that builds whole paths). A target
        // that exists and may be written is then written in place, as a
        // plain replace does.
        if ((error == EACCES || error == EPERM || error == ENAMETOOLONG) && target.exists) return inPlace(hostPath);
        if (error != 0) {
            abandon();
            return host::hostFailure(host::Operation::createAt, error);
        }
        tempSlot_ = registerTemp(dirFd_, temp);
        if (tempSlot_ < 0) {
            host::seam::uncounted::close(host, fd);
            host::seam::uncounted::unlinkAt(host, dirFd_, temp);
            abandon();
            return {host::errTooManyOpenFiles, EMFILE};
        }
        tempName_ = std::move(temp);
    }
    fd_ = fd;
    mode_ = mode;
    // A second descriptor of the new file holds its lock past the close
    // before the rename, until the rename is done.
    lockFd_ = host::seam::uncounted::duplicate(host, fd);
    if (lockFd_ < 0) {
        const int error = errno;
        abandon();
        return host::hostFailure(host::Operation::open, error);
    }
    if (target.exists) {
        // The new file takes over the old one's attributes (while it is
        // still this process's own, as setting them needs), permissions
        // and, where the host allows it, owner.
        if (!giveKeptAttributes(host, fd, kept)) {
            dropNewFile();
            return inPlace(hostPath);
        }
        host::seam::uncounted::changeMode(host, fd, target.st.permissions);
        host::seam::uncounted::changeOwner(host, fd, target.st.owner, target.st.group);  // keeping our own is fine
    } else {
        // A DOS create gives a file that may be read and written again: the
        // next run must be able to replace it, whatever the umask.
        constexpr unsigned readWrite = host::permission::ownerRead | host::permission::ownerWrite;
        host::FileStatus st;
        if (host::seam::uncounted::descriptorStatus(host, fd, st) == 0 && (st.permissions & readWrite) != readWrite)
            host::seam::uncounted::changeMode(host, fd, st.permissions | readWrite);
    }
    return {};
}

host::FileError ReplacingFile::write(const void* bytes, std::size_t count) {
    if (fd_ < 0) return {host::errAccessDenied, EBADF};
    host::FileError e = host::seam::write(*host_, fd_, bytes, count);
    if (!e) written_ += count;
    flushed_ = false;
    return e;
}

host::FileError ReplacingFile::flushNow() {
    if (fd_ < 0 || !standsApart()) return {};
    host::FileError e = host::seam::flush(*host_, fd_);
    flushed_ = !e;
    return e;
}

host::FileError ReplacingFile::commit() {
    if (fd_ < 0) return {};
    host::FileError e;
    if (mode_ == Mode::inPlace) {
        // What the old chart had beyond the new one's end goes.
        e = host::seam::truncate(*host_, fd_, written_);
    }
    // The file's bytes on disk before it takes the final name.
    if (mode_ != Mode::direct && !flushed_ && !e) e = host::seam::flush(*host_, fd_);
    flushed_ = false;
    // The rename step, one counted call: the unnamed file's link to a
    // temporary name (linkUnnamed), or the named file's rename below.
    const bool renames = mode_ == Mode::named || mode_ == Mode::unnamed;
    if (mode_ == Mode::unnamed && !e) e = linkUnnamed();
    // Closed, and its failure seen, before the rename: a failed close leaves
    // the final name as it was, so the exit status says what it holds.
    if (host::FileError closed = host::seam::close(*host_, fd_); closed && !e) e = std::move(closed);
    fd_ = -1;
    bool renamed = false;
    if (renames && !e) {
        e = mode_ == Mode::unnamed ? host::seam::uncounted::renameAt(*host_, dirFd_, tempName_, finalName_)
                                   : host::seam::renameAt(*host_, dirFd_, tempName_, finalName_);
        renamed = !e;
    }
    inPlaceNow_ = !e && (renamed || mode_ == Mode::inPlace);
    {
        host::SignalHold hold;
        if (!renamed && tempSlot_ >= 0) host::seam::uncounted::unlinkAt(*host_, dirFd_, tempName_);
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    // The temporary name is gone: its lock may go too.
    if (lockFd_ >= 0) host::seam::uncounted::close(*host_, lockFd_);
    lockFd_ = -1;
    // The directory's new entry on disk too (an in-place write changed no
    // entry, but its length is flushed with the file above).
    if (!e && (renamed || mode_ == Mode::inPlace)) e = syncDirectory();
    if (dirFd_ >= 0) host::seam::uncounted::close(*host_, dirFd_);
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
host::FileError ReplacingFile::syncDirectory() const {
    if (dirFd_ < 0) return {};
    if (!dirReadable_) {
        host::seam::uncounted::syncAll(*host_);
        return {};
    }
    const int error = host::seam::uncounted::flushDirectory(*host_, dirFd_);
    if (error == 0 || error == EINVAL || error == EROFS) return {};
    host::FileError failed = host::hostFailure(host::Operation::flush, error);
    failed.reason = std::string("the new file is in place but its folder could not be flushed: ") + std::strerror(error);
    return failed;
}

// The new file removed (an unnamed one goes with its descriptors), the
// directory kept open.
void ReplacingFile::dropNewFile() {
    if (fd_ >= 0) host::seam::uncounted::close(*host_, fd_);
    fd_ = -1;
    if (tempSlot_ >= 0) {
        host::SignalHold hold;
        host::seam::uncounted::unlinkAt(*host_, dirFd_, tempName_);
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    if (lockFd_ >= 0) host::seam::uncounted::close(*host_, lockFd_);
    lockFd_ = -1;
    tempName_.clear();
    mode_ = Mode::closed;
}

void ReplacingFile::abandon() {
    dropNewFile();
    if (dirFd_ >= 0) host::seam::uncounted::close(*host_, dirFd_);
    dirFd_ = -1;
    flushed_ = false;
    finalName_.clear();
    stem_.clear();
}

// Gives the unnamed file a fresh temporary name beside the final one,
// registered for removal from the moment it has it.
host::FileError ReplacingFile::linkUnnamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = tempName(stem_);
        host::SignalHold hold;  // linked and registered as one step
        int slot = registerTemp(dirFd_, temp);
        if (slot < 0) return {host::errTooManyOpenFiles, EMFILE};
        bool taken = false;
        if (host::FileError e = host::seam::linkAt(*host_, fd_, dirFd_, temp, taken)) {
            unregisterTemp(slot);
            if (taken) continue;
            return e;
        }
        tempSlot_ = slot;
        tempName_ = temp;
        return {};
    }
    return {host::errAccessDenied, EEXIST};
}

host::FileError writeFileReplacing(host::Host& host, const std::string& hostPath, std::span<const std::uint8_t> bytes) {
    ReplacingFile file;
    if (host::FileError e = file.open(host, hostPath)) return e;
    if (host::FileError e = file.write(bytes.data(), bytes.size())) return e;  // abandoned on the way out
    return file.commit();
}

host::FileError writeFileReplacing(host::Host& host, const std::string& hostPath, std::string_view bytes) {
    return writeFileReplacing(
        host, hostPath, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace files
