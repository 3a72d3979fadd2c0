// The predicting host: a host on which a run is made to see what it would
// do, and which changes nothing. It stands on another host (the real one):
// what only reads or looks passes through to it; an open for writing or a
// create is answered from what the host would judge by (the file's and its
// directory's permissions and owners for the running user's effective ids,
// the sticky bit, the DOS read-only attribute the seam adds, a FIFO without
// a reader) and gives a descriptor of its own, on which writes, cuts,
// flushes and attribute changes are recorded, not made; a record file
// opened for reading and writing is opened for reading only underneath, so
// its reads are the file's. Renames, links and removals are answered by the
// same rules and recorded; the names they make or take away are seen so by
// the run's later looks. A write past the free space of its file system
// fails with ENOSPC, as the host's would (by bytes, not blocks). The link
// rule and the run's own files are the seam's and the run files' logic
// above this host, so they judge here as in the run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/run_files.h"

namespace host {

class PredictingHost final : public Host {
public:
    // `under` is the host the files are on; it outlives this one.
    explicit PredictingHost(const Host& under);
    ~PredictingHost() override;

    // What the run did that this host kept from the files, one line each
    // ("create /srv/bbs/TOLVEN/DATA/.talrow.pcb.123.tmp", "write 1700 bytes
    // to ...", "rename ... to ...", "remove ..."), in order.
    const std::vector<std::string>& changes() const { return changes_; }
    // Whether the run opened, or tried to open, the host file at `path` (as
    // the run named it, made absolute).
    bool triedToOpen(const std::string& path) const;

    const DriveMap& drives() const override { return under_.drives(); }
    RunFiles& runFiles() const override { return runFiles_; }
    FileError counted(Operation op) const override { return under_.counted(op); }

    int open(const char* path, int flags, unsigned mode) const override;
    int openAt(int dirFd, const char* name, int flags, unsigned mode) const override;
    ssize_t read(int fd, void* into, std::size_t count) const override;
    ssize_t readAt(int fd, void* into, std::size_t count, std::uint64_t offset) const override;
    ssize_t write(int fd, const void* from, std::size_t count) const override;
    ssize_t writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) const override;
    int truncate(int fd, std::uint64_t length) const override;
    int sync(int fd) const override;
    off_t seek(int fd, off_t offset, int whence) const override;
    int close(int fd) const override;
    int changeMode(int fd, unsigned mode) const override;
    int changeOwner(int fd, uid_t owner, gid_t group) const override;
    void syncAll() const override {}
    int renameAt(int fromDir, const char* from, int toDir, const char* to) const override;
    int linkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const override;
    int unlinkAt(int dirFd, const char* name, int flags) const override;
    ssize_t readLink(const char* path, char* into, std::size_t room) const override {
        return under_.readLink(path, into, room);
    }
    int status(const char* path, struct stat& st) const override;
    int linkStatus(const char* path, struct stat& st) const override;
    int descriptorStatus(int fd, struct stat& st) const override;
    int statusAt(int dirFd, const char* name, struct stat& st, int flags) const override;
    int extendedStatus(int dirFd, const char* name, int flags, unsigned mask, struct statx& sx) const override {
        return under_.extendedStatus(dirFd, name, flags, mask, sx);
    }
    int accessAt(int dirFd, const char* path, int bits, int flags) const override {
        return under_.accessAt(dirFd, path, bits, flags);
    }
    int inodeFlags(int fd, int& flags) const override;
    char* currentDirectory(char* into, std::size_t room) const override { return under_.currentDirectory(into, room); }
    bool resolvePath(const char* path, std::string& resolved) const override { return under_.resolvePath(path, resolved); }
    int listDirectory(const char* path, std::vector<std::string>& names, bool& opened) const override {
        return under_.listDirectory(path, names, opened);
    }
    int listDirectoryOf(int listFd, std::vector<std::string>& names) const override {
        return under_.listDirectoryOf(listFd, names);
    }
    int control(int fd, int command, long argument) const override;
    int lock(int fd, int command, struct flock& lock) const override;
    int duplicateOnto(int from, int onto) const override;
    ssize_t listAttributes(const char* path, char* into, std::size_t room) const override {
        return under_.listAttributes(path, into, room);
    }
    ssize_t readAttribute(const char* path, const char* name, void* into, std::size_t room) const override {
        return under_.readAttribute(path, name, into, room);
    }
    int writeAttribute(int fd, const char* name, const void* value, std::size_t size, int flags) const override;
    int removeAttribute(int fd, const char* name) const override;
    int freeSpace(const char* path, std::uint64_t& bytes) const override { return under_.freeSpace(path, bytes); }

private:
    // A file as the run sees it after its writes: an existing one opened for
    // writing, or one the run created.
    struct File {
        std::string path;        // host path, for the record and the free space
        struct stat st {};       // as it stood, or made up for a new file
        std::uint64_t size = 0;  // after the run's writes
        std::uint64_t grown = 0;  // bytes the writes took on its file system
    };
    // A descriptor this host gave: `file` written to, `real` the descriptor
    // of the host underneath it reads through (-1: none).
    struct Descriptor {
        std::shared_ptr<File> file;
        int real = -1;
        std::uint64_t position = 0;
    };
    // A name as the run's renames, links and removals left it, by its
    // directory's device and inode and its name there.
    struct Name {
        std::shared_ptr<File> file;  // nullptr: removed
    };
    using NameKey = std::pair<std::pair<dev_t, ino_t>, std::string>;

    int answerOpen(int dirFd, const std::string& name, int flags, unsigned mode) const;
    int give(std::shared_ptr<File> file, int real) const;
    Descriptor* given(int fd) const;
    // The directory a name lives in (dirFd and the name's leading part) and
    // the name's last part; false when the directory is not there.
    bool placeOf(int dirFd, const std::string& name, NameKey& key, struct stat& dir, std::string& dirPath) const;
    const Name* nameFor(const NameKey& key) const;
    // The removal or replacement of `key` in directory `dir` by this user:
    // the directory's write permission and its sticky bit.
    int mayChange(const struct stat& dir, const std::string& dirPath, const struct stat* entry) const;
    int lookUp(int dirFd, const std::string& name, struct stat& st, bool follow) const;
    std::string hostName(int dirFd, const std::string& name) const;
    bool roomFor(File& file, std::uint64_t newSize) const;
    void note(std::string change) const { changes_.push_back(std::move(change)); }

    const Host& under_;
    mutable RunFiles runFiles_;
    mutable std::map<int, Descriptor> descriptors_;
    mutable std::map<NameKey, Name> names_;
    mutable std::map<dev_t, std::uint64_t> spaceLeft_;  // per file system, once looked up
    mutable std::vector<std::string> changes_;
    mutable std::vector<std::string> opened_;
    mutable int nextDescriptor_;
    mutable ino_t nextInode_;
};

}  // namespace host
