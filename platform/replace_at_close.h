// Replace-at-close: a file written beside its final name and renamed over it
// once complete, so a reader never sees half of it and a failed or killed run
// leaves the previous file as it was. Serves the chart (through TextFile) and
// the viewer's pictures and exports (through writeFileReplacing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host_calls.h"

namespace platform {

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

    // Starts the file. The bytes go to a new file beside the final name (in
    // the directory of a symbolic link's target, which is what gets
    // replaced); it takes over the old file's permissions and, where the host
    // allows, its owner. A name that is not a regular file (a device, a FIFO,
    // anything under /dev or /proc) is written directly. A directory, or an
    // existing target that may not be written, gives 5. Until commit() or
    // abandon() the temporary name is registered so that a stop or a signal
    // removes it (removePendingTempFiles).
    FileError open(const std::string& hostPath);
    // Writes all bytes (each host write a counted call).
    FileError write(const void* bytes, std::size_t count);
    // Flushes the new file to disk and renames it over the final name; after
    // a failure the temporary file is gone and the final name untouched.
    // A directly written file is just closed.
    FileError commit();
    // Closes without completing: the temporary file is removed, the final
    // name untouched. Safe on a closed file.
    void abandon();

    bool isOpen() const { return fd_ >= 0; }
    // True while a temporary file stands in for the final name.
    bool replacing() const { return tempSlot_ >= 0; }

private:
    int fd_ = -1;
    int tempSlot_ = -1;      // registry slot of the pending temporary file
    std::string finalPath_;  // host name the temporary file replaces
    std::string tempPath_;
};

// Writes `bytes` as the host file `hostPath` in one go through a
// ReplacingFile: the whole file or, on failure, the old one as it was.
FileError writeFileReplacing(const std::string& hostPath, std::span<const std::uint8_t> bytes);
FileError writeFileReplacing(const std::string& hostPath, std::string_view bytes);

// Removes every temporary file of a replacement still pending. The stop
// paths (exitProgram, runtimeError, the signal handler) call it; safe in a
// signal handler.
void removePendingTempFiles();

}  // namespace platform
