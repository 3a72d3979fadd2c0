// The outcome of a file service (the host and its calls: host/host.h; the
// failure host that counts them: host/failure_host.h; the seam's logic
// above them: host/host_seam.h).
// Host errors become the DOS error numbers the program reports, all listed
// here; one table in host/host_error.cpp gives the number for each host
// call and errno (too many open files on the host gives 4, as on DOS).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Error numbers as the program reports them (exit codes of a run-time stop).
enum ErrorNumber : int {
    errFileNotFound = 2,
    errPathNotFound = 3,
    errTooManyOpenFiles = 4,
    errAccessDenied = 5,
    errReadPastEnd = 100,
    errWriteFailure = 101,
    errHeapExhausted = 203,
    errInvalidHeapRelease = 204,
};

// The host call a file service failed at (none: the refusal was the
// program's own, or the service succeeded). It picks the row of the table
// that turns the host's errno into the DOS number.
enum class Operation : std::uint8_t {
    none,
    open,           // an existing file, or a device, or standard output again
    create,         // a new file, or one emptied to be written in place
    openDirectory,  // the folder a replacing file is made in
    createAt,       // a new file made by name in that open folder
    read,
    write,
    truncate,
    seek,   // to the end, for appending
    flush,  // the file's bytes to disk
    rename,
    link,  // an unnamed file given its name
    close,
    stat,
    list,  // a directory listed to look a name up
};
// The operation's name in words ("open", "rename").
std::string_view operationName(Operation operation);

// A file service's outcome, the one error type of every file service: the
// DOS error number the program reports (0 on success), the host's errno
// behind it (0 when the failure seam injected the error or the refusal was
// the program's own), the host call it failed at, and, once the service
// knows the host file it failed on, that file and the failure in words for
// the run's report (the host path and reason of the failure line; both
// empty otherwise). Every floor hands it up as it is to where the run
// reports it.
struct FileError {
    int number = 0;
    int hostError = 0;
    bool injected = false;  // the failure seam gave it
    std::string hostPath{};
    std::string reason{};
    Operation operation = Operation::none;
    explicit operator bool() const { return number != 0; }
};

// The error of a host call that failed with `hostErrno`: its DOS number from
// the one table of (operation, errno) rows, the errno kept behind it.
FileError hostFailure(Operation operation, int hostErrno);

// The error with the host file it was met on: `reason` when given, else the
// one it carries already, else describe()'s.
FileError located(FileError error, std::string_view hostPath, std::string_view reason = {});

// True when a failed open or search means the file is simply not there, as
// the program looks for an optional file: no such file (2), no such path (3),
// or access denied (5) for want of permission, on a read-only file system, or
// because the name is a directory's or another non-file's (FIFO, device,
// socket). Any other failure (an I/O error, no descriptor left, no memory) is
// not absence: the caller stops the run with it rather than go on without the
// file.
bool meansAbsent(const FileError& error);

// The host's reason as one line ("No such file or directory"); an injected
// error without an errno reads "error N (injected)", any other without one
// "error N".
std::string describe(const FileError& error);

}  // namespace host
