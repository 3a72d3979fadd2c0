// Replace-at-close: a file written beside its final name and renamed over it
// once complete, so a reader never sees half of it and a failed or killed run
// leaves the previous file as it was. Serves the chart (through TextFile) and
// the viewer's pictures and exports (through writeFileReplacing). The
// temporary files' names, registry and sweep are files/temp_registry.h.
//
// The modes of one ReplacingFile and the steps between them:
//
//   closed --open()--> direct     a character device or FIFO: written as it is
//          --open()--> unnamed    an O_TMPFILE in the final name's directory
//          --open()--> named      none to be had there: a temporary file,
//                                 registered from its creation
//          --open()--> inPlace    the directory takes no new file or refuses
//                                 the rename, or the target has more names,
//                                 or attributes a new file could not take
//
//   direct  --commit()--> closed  closed
//   unnamed --commit()--> closed  flushed, linked in under a registered
//                                 temporary name, renamed over the final
//                                 name, the directory flushed
//   named   --commit()--> closed  flushed, renamed over the final name, the
//                                 directory flushed
//   inPlace --commit()--> closed  cut to what was written, flushed
//   any --abandon(), a failure--> closed  the temporary file removed, the
//                                 final name untouched (written in place:
//                                 as far as it was written)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_error.h"
#include "files/temp_registry.h"

namespace files {

// One file being replaced, named by its host path. Destroying it before
// commit() abandons it.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;

    // Starts the file. What the name is decides how (examined once, by what
    // the file is, not how its name is spelt): a directory, a block device
    // or a socket gives 5; a character device or FIFO (a terminal,
    // /dev/stdout naming a pipe) is written directly, opened without
    // waiting (a FIFO no process reads gives 101); anything else is a
    // regular file, new or existing, and is replaced. The bytes then go to
    // a new file in the final name's directory (that of a symbolic link's
    // target, which is what gets replaced): an unnamed one (O_TMPFILE)
    // where the file system has them, else a hidden temporary file
    // `.<name>.<pid>.<random>.tmp` (the name cut and hashed where it, or
    // its path, would be too long), registered for removal by a stop or a
    // signal (removePendingTempFiles) from the moment it has a name, and
    // locked (an open file description's lock) for as long as it lives.
    // Such files left by a run that is gone (kill -9), whose lock nobody
    // holds, are removed here. The new file takes over the old one's ACL
    // and user.* attributes, its permissions and, where the host allows,
    // its owner; a file the program creates is always readable and writable
    // by its owner, whatever the umask. The existing target itself is
    // written in place, cut to the new length at commit, where a new file
    // could not stand in for it: the directory takes no new file, is
    // append-only or immutable, or would refuse the rename (a sticky
    // directory, a target owned by another user); the target has more than
    // one name; its attributes cannot be read or given to the new file; or
    // no temporary name fits beside it. An existing target that may not be
    // written gives 5, as does a new one in an append-only or immutable
    // directory.
    host::FileError open(host::Host& host, const std::string& hostPath);
    // Writes all bytes (each host write a counted call).
    host::FileError write(const void* bytes, std::size_t count);
    // Flushes the new file to disk, closes it (a failed close is a failed
    // commit), renames (links) it over the final name and flushes the
    // directory, so that a success survives a power cut; after a failure
    // before the rename the new file is gone and the final name untouched.
    // A directly written file is just closed; one written in place is cut
    // to what was written and flushed.
    host::FileError commit();
    // For a new file standing apart (below): its bytes flushed to disk now,
    // so that a commit() that follows with nothing written in between only
    // links or renames it and flushes the directory.
    host::FileError flushNow();
    // Closes without completing: the temporary file is removed, the final
    // name untouched. Safe on a closed file.
    void abandon();

    bool isOpen() const { return fd_ >= 0; }
    // True while the file is complete only after commit(): a new file stands
    // in for the final name, or the target is written in place; false for a
    // file written directly.
    bool replacing() const { return mode_ == Mode::named || mode_ == Mode::unnamed || mode_ == Mode::inPlace; }
    // True once the last commit() has put the new bytes under the final
    // name, even when a later step failed (the directory's flush): the
    // caller's message must not say the old file stands.
    bool newFileInPlace() const { return inPlaceNow_; }
    // True while the bytes go to a new file that takes the final name only
    // at commit(); false for the target written in place or directly.
    bool standsApart() const { return mode_ == Mode::named || mode_ == Mode::unnamed; }
    // The target itself is written, as its directory takes no new file.
    bool inPlace() const { return mode_ == Mode::inPlace; }

private:
    host::Host* host_ = nullptr;  // the host of the last open
    enum class Mode : unsigned char {
        closed,
        direct,   // a device, FIFO or the like: written as it is
        unnamed,  // an O_TMPFILE in the target's directory, linked in at commit
        named,    // a temporary file beside the target, renamed over it
        inPlace,  // the directory takes no new file: the target itself, cut at commit
    };
    host::FileError linkUnnamed();
    host::FileError syncDirectory() const;
    void dropNewFile();

    int fd_ = -1;
    int lockFd_ = -1;           // the new file's second descriptor, holding its lock until the rename
    int dirFd_ = -1;            // the final name's directory, where every name is made
    bool dirReadable_ = false;  // dirFd_ can be listed and flushed (else an O_PATH one)
    Mode mode_ = Mode::closed;
    int tempSlot_ = -1;         // registry slot of the pending temporary file
    std::size_t written_ = 0;
    bool inPlaceNow_ = false;   // the last commit put the new bytes under the final name
    bool flushed_ = false;      // flushNow() since the last write
    std::string finalName_;     // last component of the name the new file replaces
    std::string stem_;          // what the temporary names of finalName_ start with
    std::string tempName_;      // the temporary file's name in dirFd_
};

// Writes `bytes` as the host file `hostPath` in one go through a
// ReplacingFile: the whole file or, on failure, the old one as it was.
host::FileError writeFileReplacing(host::Host& host, const std::string& hostPath, std::span<const std::uint8_t> bytes);
host::FileError writeFileReplacing(host::Host& host, const std::string& hostPath, std::string_view bytes);

}  // namespace files
