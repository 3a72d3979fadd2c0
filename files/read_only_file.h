// Looking at a BBS file without changing it: an open for reading only, which
// never blocks (a FIFO, a device or a socket in a record file's place is
// refused, not waited on) and never takes the DOS read-and-write open of
// the chart run. For the inspector, which must not write and must not hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_error.h"

namespace files {

// What a DOS path names on the host, after the path mapping.
enum class PathKind : std::uint8_t { missing, regularFile, directory, other };

struct PathInfo {
    PathKind kind = PathKind::missing;
    std::uint64_t size = 0;  // bytes of a regular file
    bool writable = false;   // any write permission bit (the DOS read-only attribute is its absence)
    std::uint32_t owner = 0;      // the file's owner
    bool ownedByRunner = false;   // the owner is the user running the program
    bool readBits = false;   // any read permission bit
    host::FileError error;   // for `missing`: 2 file not found, 3 path not found, 5 the host would not look
};

// Follows symbolic links; never opens the file.
PathInfo pathInfo(const host::Host& host, std::string_view dosPath);

// A regular file opened for reading only. Closes on destruction.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Fails with 2, 3, 4, 5 (also for anything but a regular file) as a
    // record file's open would.
    host::FileError open(host::Host& host, std::string_view dosPath);
    // Reads up to buffer.size() bytes from the position; `got` is 0 at the
    // end. Fails with 100 on a failed read.
    host::FileError read(std::span<std::uint8_t> buffer, std::size_t& got);
    // Fills the buffer whole, or fails with 100 with what was there in `got`.
    host::FileError readFull(std::span<std::uint8_t> buffer, std::size_t& got);
    // Fills the buffer from `offset` on without moving the position, or
    // fails with 100 with what was there in `got`.
    host::FileError readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got);
    std::uint64_t size() const { return size_; }
    void close();

    // The same open for a file named by its host path, as a program's
    // command line names it: no DOS path mapping, links under the link rule.
    host::FileError openHostPath(host::Host& host, const std::string& hostPath);
    // What the open file is now: which file, how large, when last written.
    // A stamp that differs from an earlier one means the file was written
    // (or grew, or shrank) in between. Fails with 5 on a closed file.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    host::FileError stamp(Stamp& now) const;

private:
    host::Host* host_ = nullptr;  // the host of the last open
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace files
