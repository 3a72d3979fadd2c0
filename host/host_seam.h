// The one host seam: every host call made for the program's files passes
// through here, with the logic above the calls (the link rule, the retries
// of an interrupted call, the checks of what an open found, the errors as
// DOS numbers), and reaches the host only through the interface of
// host/host.h (host/real_host.cpp makes the calls). A counted call is said
// to the host it is made on (Host::counted) before it is made, so the
// failure host around the real one reaches it and may fail it there; an
// uncounted one (namespace uncounted) is a clean-up or a look-aside whose
// failure the caller does not report, and so is never made to fail. Used by
// host/, files/ and process/ alone: the floors above reach files through the
// services in files/files.h. The history's SQLite does its own I/O, outside
// the host.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/file_status.h"
#include "host/host.h"
#include "host/host_error.h"
#include "host/run_files.h"

struct stat;

namespace host::seam {

// Reads up to `count` bytes, retrying an interrupted call: one counted call.
FileError read(Host& host, int fd, void* into, std::size_t count, std::size_t& got);
// Reads up to `count` bytes at `offset` without moving the position: one
// counted call.
FileError readAt(Host& host, int fd, void* into, std::size_t count, std::uint64_t offset, std::size_t& got);
// Writes all of `count` bytes; every host write is one counted call.
FileError write(Host& host, int fd, const void* from, std::size_t count);
// Cuts the file at `length`: one counted call (101 on failure).
FileError truncate(Host& host, int fd, std::uint64_t length);
// The file's bytes to disk: one counted call (101 on failure).
FileError flush(Host& host, int fd);
// Moves the position to the end, for appending: one counted call (an error
// as an open's).
FileError seekToEnd(Host& host, int fd);

// What an open of an existing file found.
struct Opened {
    int fd = -1;
    bool regular = false;
    std::uint64_t size = 0;  // of a regular file
};
// What an open accepts besides a directory, which is always refused.
enum class Accept : std::uint8_t {
    anyFile,      // devices, FIFOs and sockets too; an open may wait for a FIFO's peer
    regularOnly,  // opened without waiting, anything but a regular file refused with 5
};
// Opens an existing host file (flags as for open(2), close-on-exec added),
// counting the call; a directory is refused with 5. An open for writing of a
// file with no write permission bit (the DOS read-only attribute) gives 5
// whoever runs the program.
FileError openExisting(Host& host, const std::string& hostPath, int flags, Opened& opened, Accept accept = Accept::anyFile);
FileError openExisting(Host& host, const std::string& hostPath, OpenFor mode, Opened& opened, Accept accept = Accept::anyFile);
// True when the mode has no write permission bit: the DOS read-only attribute.
bool readOnlyAttribute(unsigned mode);

// Creates or empties a host file for writing in place, one counted call. The
// open does not wait (a FIFO without a reader is refused), an existing file
// with no write permission bit is refused whoever runs the program, and a
// file this call creates is always writable, as a DOS create is. The error
// carries the host's errno.
FileError createInPlace(Host& host, const std::string& hostPath, int& fd);
// Opens a character device, FIFO or socket for writing as it is: one counted
// call.
FileError openForWriting(Host& host, const std::string& hostPath, int& fd);
// Opens standard output again, as the file a run writes there ("-" as a
// file name): one counted call.
FileError openStandardOutput(Host& host, int& fd);
// Opens the directory a replacing file is made in, by descriptor: one counted
// call. A directory this process may not list is opened as a path only
// (`listable` false). No such directory gives 3.
FileError openDirectory(Host& host, const std::string& hostPath, int& fd, bool& listable);
// Gives an open unnamed file (O_TMPFILE) the name `name` in `dirFd`: one
// counted call, the replacing file's rename step. `exists` tells a name
// already taken.
FileError linkAt(Host& host, int fd, int dirFd, const std::string& name, bool& exists);
// Renames `from` to `to` within `dirFd`: one counted call.
FileError renameAt(Host& host, int dirFd, const std::string& from, const std::string& to);
// Lists a directory (the names but "." and ".."): one counted call. On a
// failure `opened` tells whether it came after the directory opened (a
// listing cut short) or at its open; the error carries the host's errno.
FileError listDirectory(const Host& host, const std::string& hostPath, std::vector<std::string>& names, bool& opened);
// Closes a file written in place, whose close may be the first to report a
// lost write: one counted call (101 on failure; an interrupted close has
// closed the descriptor all the same and is no failure).
FileError close(Host& host, int fd);

// Calls the failure seam does not count: each says why.
namespace uncounted {

// Completes a rename step linkAt already counted.
FileError renameAt(const Host& host, int dirFd, const std::string& from, const std::string& to);
// Opens an existing file for writing in place, after the counted open of its
// directory (the same step); gives the descriptor or -1 with errno set.
int openInPlace(const Host& host, const std::string& hostPath);
// Creates a new file in `dirFd` (O_EXCL, no link followed), inside the
// counted open of its directory; the descriptor or -1 with errno set.
int createAt(const Host& host, int dirFd, const std::string& name);
// An unnamed file in `dirFd` (O_TMPFILE), inside the same step; -1 with
// errno set where the file system gives none.
int createUnnamedAt(const Host& host, int dirFd);
// Opens `dirFd` again for listing its entries (the leftover sweep).
int openListing(const Host& host, int dirFd);
// Removes a name: a temporary file's clean-up, whose failure changes
// nothing the run reports.
void unlinkAt(const Host& host, int dirFd, const std::string& name);
// The directory's entries to disk after the rename: 0 or the errno. Its
// failure is reported, but a replacing file's counted calls are its open,
// its writes, its flush and its rename step, and this is none of them.
int flushDirectory(const Host& host, int dirFd);
// Opens a leftover temporary file of the sweep to test its lock: for
// reading, else (a file its owner may only write) for writing, without
// following a link or waiting; the descriptor or -1. `forWriting` says
// which.
int openLeftover(const Host& host, int dirFd, const std::string& name, bool& forWriting);
// A lock on the whole file held by its open file description (F_OFD_SETLK),
// so it lasts while any descriptor of that open does, whichever process,
// namespace or host tests it: exclusive needs a descriptor open for
// writing, shared one open for reading. 0, EAGAIN when another open holds
// a conflicting one, or the errno of a file system without such locks.
int lockWhole(const Host& host, int fd, bool exclusive);
// Another descriptor of the same open file (close-on-exec), the lowest free
// one from `lowest` on: -1 with errno.
int duplicate(const Host& host, int fd, int lowest = 0);
// Makes `onto` another descriptor of `from`'s open file (dup2): 0 or the
// errno.
int copyOnto(const Host& host, int from, int onto);
// Whether the directory of `dirFd` is append-only or immutable (chattr +a,
// +i): from statx, which needs no right to list it, else from the file
// system's flags where `dirFd` may be read. 0, or the errno when the host
// cannot say.
int directoryFlags(const Host& host, int dirFd, bool readable, bool& appendOnly, bool& immutable);
// The current directory's path (for the length of a relative name): false
// when the host cannot give it.
bool currentDirectory(const Host& host, std::string& path);
// The path with its links resolved (realpath): false with errno set.
bool resolvedPath(const Host& host, const std::string& hostPath, std::string& resolved);
// A replacing file's permission bits and owner, taken over from the file it
// replaces: 0 or the errno.
int changeMode(const Host& host, int fd, unsigned mode);
int changeOwner(const Host& host, int fd, uid_t owner, gid_t group);
// Every file system's writes to disk: the flush of a directory this process
// may not list.
void syncAll(const Host& host);

// Extended attributes, for a replaced file that keeps its old one's. By
// path (links followed) for the old file, by descriptor for the new one;
// each gives 0 or the errno (ENOTSUP: the file system has none, ENODATA:
// no such attribute).
// The names, each ended by a NUL.
int listAttributes(const Host& host, const std::string& hostPath, std::string& names);
int readAttribute(const Host& host, const std::string& hostPath, const std::string& name, std::string& value);
int writeAttribute(const Host& host, int fd, const std::string& name, const std::string& value);
int removeAttribute(const Host& host, int fd, const std::string& name);
// Reads at `offset` for the inspector, which reports no host call counts.
FileError readAt(const Host& host, int fd, void* into, std::size_t count, std::uint64_t offset, std::size_t& got);
// Opens a serial device or pseudo-terminal for the FOSSIL substitute (no
// program file): the descriptor or -1.
int openSerialDevice(const Host& host, const std::string& hostPath);
// Opens /dev/null on a closed standard descriptor, before anything else.
int openNullDevice(const Host& host, int flags);
// In host's own mode, close-on-exec when asked.
int openNullDevice(const Host& host, OpenFor mode, bool closeOnExec = false);
// Opens a file of the counters' history (the database, its journal) for
// SQLite, whose own file calls are outside the seam: the descriptor or -1
// with errno set.
int openHistoryFile(const Host& host, const std::string& hostPath, int flags, unsigned mode);
// Removes a name by its path: 0 or the errno.
int unlinkPath(const Host& host, const std::string& hostPath);

// Look-asides: what a name or a descriptor is, asked before or after the
// counted open that reports the file. Each gives 0 or the errno, and the
// caller treats a failure as the name's absence or lets the open say why.
// The status in host's own values (host/file_status.h), or in the host's
// struct stat for the callers that hold one.
// stat(2), links followed.
int status(const Host& host, const std::string& hostPath, FileStatus& status);
int status(const Host& host, const std::string& hostPath, struct stat& st);
// lstat(2): the name itself, a link not followed.
int linkStatus(const Host& host, const std::string& hostPath, FileStatus& status);
int linkStatus(const Host& host, const std::string& hostPath, struct stat& st);
// fstat(2).
int descriptorStatus(const Host& host, int fd, FileStatus& status);
int descriptorStatus(const Host& host, int fd, struct stat& st);
// Whether the name itself is there (a link not followed).
int nameThere(const Host& host, const std::string& hostPath);
// Whether the path leads somewhere (links followed), and if so whether to a
// directory.
int directoryThere(const Host& host, const std::string& hostPath, bool& directory);
// `name` in `dirFd`, a link not followed.
int statusAt(const Host& host, int dirFd, const std::string& name, FileStatus& status);
int statusAt(const Host& host, int dirFd, const std::string& name, struct stat& st);
// Whether this process may reach the name with `bits` (host::access, the
// host's R_OK, W_OK, X_OK), by its effective ids as an open would be judged;
// `asRealUser` judges by the real ids instead.
int accessible(const Host& host, const std::string& hostPath, int bits, bool asRealUser = false);
// A link's target.
int readLink(const Host& host, const std::string& hostPath, std::string& target);
// The names in a directory but "." and ".." (the lookup of a name's letter
// case, the leftover sweep). `opened` tells whether the failure came after
// the directory opened (a listing cut short) or at its open.
int listDirectory(const Host& host, const std::string& hostPath, std::vector<std::string>& names, bool& opened);
// The same for a descriptor of a directory opened for listing, which it
// takes over and closes.
int listDirectoryOf(const Host& host, int listFd, std::vector<std::string>& names);
// Closes a descriptor whose close nothing reports: a file only read, a
// path already failed or abandoned, a clean-up.
void close(const Host& host, int fd);
// Takes O_NONBLOCK off an open descriptor, so that writes wait as a file's
// do (an open that must not wait for a FIFO's peer set it).
void clearNonBlocking(const Host& host, int fd);
// Whether a descriptor is open (for the standard ones, at start-up).
bool descriptorOpen(const Host& host, int fd);
// Makes `fd` another descriptor of `from`'s open file and closes `from`.
void moveDescriptor(const Host& host, int from, int fd);
// One read or write of a door's line to the caller (standard input and
// output, or the socket the board handed over; no program file): the bytes
// moved, 0 at the end of input, or -1 with errno set. The line's own code
// (host/door_line.cpp) waits with poll and bounds every wait, so neither
// call is made to fail by the seam.
long readLineBytes(const Host& host, int fd, void* into, std::size_t count);
long writeLineBytes(const Host& host, int fd, const void* from, std::size_t count);

}  // namespace uncounted
}  // namespace host::seam
