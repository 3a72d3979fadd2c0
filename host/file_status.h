// What the host says of a file, in the host floor's own values, so that the
// services above host/ read a file's kind, permission bits, owner and times
// and ask for an open or an access check without the system's headers of
// file I/O: the seam (host/host_seam.h) takes and gives these, and turns
// them into the host's own at the call.
#pragma once

#include <cstdint>

struct stat;

namespace host {

// What a name is.
enum class FileKind : std::uint8_t {
    regular,
    directory,
    link,
    fifo,
    socket,
    blockDevice,
    characterDevice,
    other,
};

// The permission bits of a mode, with the same values as the host's.
namespace permission {
inline constexpr unsigned setUser = 04000;
inline constexpr unsigned setGroup = 02000;
inline constexpr unsigned sticky = 01000;
inline constexpr unsigned ownerRead = 0400;
inline constexpr unsigned ownerWrite = 0200;
inline constexpr unsigned ownerExecute = 0100;
inline constexpr unsigned groupRead = 040;
inline constexpr unsigned groupWrite = 020;
inline constexpr unsigned otherRead = 04;
inline constexpr unsigned otherWrite = 02;
inline constexpr unsigned anyRead = ownerRead | groupRead | otherRead;
inline constexpr unsigned anyWrite = ownerWrite | groupWrite | otherWrite;
inline constexpr unsigned all = 07777;  // every bit a mode change takes
}  // namespace permission

// A file's status (stat(2)), the fields the services read.
struct FileStatus {
    FileKind kind = FileKind::other;
    unsigned permissions = 0;  // the mode's permission bits (permission::all)
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;
    std::int64_t modifiedSeconds = 0;  // the last change of the bytes
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;  // the last change of the inode
    std::int64_t changedNanoseconds = 0;

    bool regular() const { return kind == FileKind::regular; }
    bool directory() const { return kind == FileKind::directory; }
    bool link() const { return kind == FileKind::link; }
    bool sameFile(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// How a service opens an existing file.
enum class OpenFor : std::uint8_t {
    reading,
    writing,
    readingAndWriting,
};

// What an access check asks, bits that combine (access(2)'s R_OK, W_OK,
// X_OK, with the same values).
namespace access {
inline constexpr int read = 4;
inline constexpr int write = 2;
inline constexpr int search = 1;  // execute a file, search a directory
}  // namespace access

// The standard descriptors.
inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// The effective user this process runs as, whom the host judges an open by.
std::uint32_t effectiveUser();

// For the host floor, which turns them into its own: `st` as a status, and
// an open mode as open(2)'s flags.
void fillStatus(const struct stat& st, FileStatus& status);
int openFlags(OpenFor mode);

}  // namespace host
