// The counted host calls of platform's file modules, one failure-seam count
// each. Inside platform/ only: the floors above reach files through the
// services in platform/files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host_calls.h"

namespace platform::host {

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
// What an open accepts besides a directory, which is always refused.
enum class Accept : std::uint8_t {
    anyFile,      // devices, FIFOs and sockets too; an open may wait for a FIFO's peer
    regularOnly,  // opened without waiting, anything but a regular file refused with 5
};
// Opens an existing host file (flags as for open(2), close-on-exec added),
// counting the call; a directory is refused with 5. An open for writing of a
// file with no write permission bit (the DOS read-only attribute) gives 5
// whoever runs the program.
FileError openExisting(const std::string& hostPath, int flags, Opened& opened, Accept accept = Accept::anyFile);
// True when the mode has no write permission bit: the DOS read-only attribute.
bool readOnlyAttribute(unsigned mode);

}  // namespace platform::host
