// The host the file services work on, as one interface: every host call a
// file service makes, listed whole, and the places the run's files are on.
// Each program's main makes the real host (host/real_host.h) from the
// settings and puts the failure host (host/failure_host.h) around it when a
// failure is set; a test makes its own per case, and may put its own
// wrappers around it. The seam (host/host_seam.h) holds the logic above the
// calls (the link rule, the retries, the errors as DOS numbers) and reaches
// the host only through this interface.
//
// Each call is the host's call of the same shape (the comment names it):
// it gives what the host's does and leaves the host's errno behind a
// failure. The calls are const: they change the host's files, not the
// object the services hold.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_error.h"

struct stat;
struct statx;
struct flock;

namespace host {

class RunFiles;

class Host {
public:
    virtual ~Host() = default;

    // The drive map DOS paths go through (TALLYROW_DRIVE_<X>).
    virtual const DriveMap& drives() const = 0;
    // The files this run reads and writes, by device and inode
    // (host/run_files.h); noted as the file services open them.
    virtual RunFiles& runFiles() const = 0;

    // A counted host call for `op` comes next: the error injected for it, or
    // none. The real host injects nothing; the failure host counts the
    // calls and fails the one the setting names.
    virtual FileError counted(Operation op) const = 0;

    // Files.
    virtual int open(const char* path, int flags, unsigned mode = 0) const = 0;            // open
    virtual int openAt(int dirFd, const char* name, int flags, unsigned mode = 0) const = 0;  // openat
    virtual ssize_t read(int fd, void* into, std::size_t count) const = 0;                 // read
    virtual ssize_t readAt(int fd, void* into, std::size_t count, std::uint64_t offset) const = 0;  // pread
    virtual ssize_t write(int fd, const void* from, std::size_t count) const = 0;          // write
    virtual ssize_t writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) const = 0;  // pwrite
    virtual int truncate(int fd, std::uint64_t length) const = 0;                          // ftruncate
    virtual int sync(int fd) const = 0;                                                    // fsync
    virtual off_t seek(int fd, off_t offset, int whence) const = 0;                        // lseek
    virtual int close(int fd) const = 0;                                                   // close
    virtual int changeMode(int fd, unsigned mode) const = 0;                               // fchmod
    virtual int changeOwner(int fd, uid_t owner, gid_t group) const = 0;                   // fchown
    // Every file system's writes to disk.
    virtual void syncAll() const = 0;                                                      // sync

    // Names.
    virtual int renameAt(int fromDir, const char* from, int toDir, const char* to) const = 0;  // renameat
    virtual int linkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const = 0;  // linkat
    virtual int unlinkAt(int dirFd, const char* name, int flags) const = 0;                // unlinkat
    virtual ssize_t readLink(const char* path, char* into, std::size_t room) const = 0;    // readlink

    // What a name or a descriptor is.
    virtual int status(const char* path, struct stat& st) const = 0;                       // stat
    virtual int linkStatus(const char* path, struct stat& st) const = 0;                   // lstat
    virtual int descriptorStatus(int fd, struct stat& st) const = 0;                       // fstat
    virtual int statusAt(int dirFd, const char* name, struct stat& st, int flags) const = 0;  // fstatat
    virtual int extendedStatus(int dirFd, const char* name, int flags, unsigned mask, struct statx& sx) const = 0;  // statx
    virtual int accessAt(int dirFd, const char* path, int bits, int flags) const = 0;      // faccessat
    // The file system's inode flags of an open file (FS_IOC_GETFLAGS).
    virtual int inodeFlags(int fd, int& flags) const = 0;                                  // ioctl
    // The current directory's path.
    virtual char* currentDirectory(char* into, std::size_t room) const = 0;                // getcwd
    // The path with every link and "." or ".." resolved: false with errno
    // set when the host cannot resolve it.
    virtual bool resolvePath(const char* path, std::string& resolved) const = 0;           // realpath

    // A directory listing: the names in it but "." and "..". By path
    // (opendir) or by a descriptor of a directory opened for listing, which
    // the listing takes over and closes (fdopendir); each gives 0 or the
    // errno. `opened` tells whether a failure came after the directory
    // opened (a listing cut short) or at its open.
    virtual int listDirectory(const char* path, std::vector<std::string>& names, bool& opened) const = 0;
    virtual int listDirectoryOf(int listFd, std::vector<std::string>& names) const = 0;

    // Descriptors.
    virtual int control(int fd, int command, long argument = 0) const = 0;                 // fcntl (flags, dup)
    virtual int lock(int fd, int command, struct flock& lock) const = 0;                   // fcntl (locks)
    virtual int duplicateOnto(int from, int onto) const = 0;                               // dup2

    // Extended attributes.
    virtual ssize_t listAttributes(const char* path, char* into, std::size_t room) const = 0;  // listxattr
    virtual ssize_t readAttribute(const char* path, const char* name, void* into, std::size_t room) const = 0;  // getxattr
    virtual int writeAttribute(int fd, const char* name, const void* value, std::size_t size, int flags) const = 0;  // fsetxattr
    virtual int removeAttribute(int fd, const char* name) const = 0;                       // fremovexattr

    // The bytes this process may still write on the file system of `path`
    // (statvfs: the blocks free to it, times their size).
    virtual int freeSpace(const char* path, std::uint64_t& bytes) const = 0;               // statvfs

    // The DOS open mode of a record file just opened, which no host call
    // carries (DOS sharing takes no host lock): nothing on the real host, a
    // test's host may keep it.
    virtual void noteRecordOpenMode(std::uint8_t) const {}
};

// The real host of the process's own calls, made for no file service given
// a host (the standard descriptors, the terminal, the port trace, the serial
// devices, the temporary-file registry, the history's opens, the run's files
// by inode, the current folder of a path a message shows): no drive mapped,
// nothing counted.
const Host& processHost();

// While one stands, processHost() is `host` instead: a prediction of a run
// (host/predicting_host.h) holds every call of the run's floors, its
// look-asides and its clean-ups too. One at a time; the one before comes
// back when it goes.
class ProcessHostStandIn {
public:
    explicit ProcessHostStandIn(const Host& host);
    ~ProcessHostStandIn();
    ProcessHostStandIn(const ProcessHostStandIn&) = delete;
    ProcessHostStandIn& operator=(const ProcessHostStandIn&) = delete;

private:
    const Host* previous_;
};

}  // namespace host
