// The host calls behind every program file, counted for the failure seam, and
// the translation of host errors into the DOS error numbers the program
// reports (platform/runtime.h). Too many open files on the host gives 4, as on
// DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr int errTooManyOpenFiles = 4;

// A file service's outcome: the DOS error number the program reports (0 on
// success) and the host's errno behind it, kept for programs that name host
// files and show the host's reason (0 when the failure seam injected the
// error or no host call failed).
struct FileError {
    int number = 0;
    int hostError = 0;
    explicit operator bool() const { return number != 0; }
};

// The host's reason as one line ("No such file or directory"); an injected
// error reads "error N".
std::string describe(const FileError& error);

// Failure seam for tests: every host call made for the program's files of kind
// open, read, write (including cutting a file), flush (fsync) and rename is
// counted; the n-th one after the call to failHostCall (counted from 1) fails
// with the given error number without reaching the host. The same comes from
// TALLYROW_FAIL_CALL=N:ERROR in the environment, read at first use, so that
// whole runs of the program can be tested.
void failHostCall(unsigned n, int error);
unsigned hostCallCount();
// Fresh counter and seam (the environment is read again at next use). Pending
// temporary files belong to live files and are kept.
void resetFileServices();

namespace host {

// Counts one host call; gives the error injected for it, or no error.
FileError countCall();

// Host errno to DOS error number, for an open, a read and a rename.
FileError openError(int hostErrno);
FileError readError(int hostErrno);
FileError renameError(int hostErrno);

// Reads up to `count` bytes, retrying an interrupted call: one counted call.
FileError read(int fd, void* into, std::size_t count, std::size_t& got);
// Writes all of `count` bytes; every host write is one counted call.
FileError write(int fd, const void* from, std::size_t count);

// What an open of an existing file found.
struct Opened {
    int fd = -1;
    bool regular = false;
    std::uint64_t size = 0;  // of a regular file
};
// Opens an existing host file (flags as for open(2), close-on-exec added),
// counting the call; a directory is refused with 5.
FileError openExisting(const std::string& hostPath, int flags, Opened& opened);

}  // namespace host
}  // namespace platform
