#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/host_io.h"

namespace platform {

FileError readWholeFile(const std::string& hostPath, std::string& bytes) {
    bytes.clear();
    host::Opened opened;
    if (FileError e = host::openExisting(hostPath, O_RDONLY, opened)) return e;
    constexpr std::size_t chunk = 64 * 1024;
    FileError e;
    for (;;) {
        std::size_t have = bytes.size();
        bytes.resize(have + chunk);
        std::size_t got = 0;
        e = host::read(opened.fd, bytes.data() + have, chunk, got);
        bytes.resize(have + got);
        if (e || got == 0) break;
    }
    ::close(opened.fd);
    if (e) bytes.clear();
    return e;
}

std::string unwritableKind(const std::string& hostPath) {
    struct stat st{};
    if (::stat(hostPath.c_str(), &st) != 0) return {};
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISBLK(st.st_mode)) return "a block device";
    return {};
}

FileError readUntilMark(const std::string& hostPath, char mark, std::size_t limit, std::string& bytes,
                        bool& overLimit) {
    bytes.clear();
    overLimit = false;
    host::Opened opened;
    if (FileError e = host::openExisting(hostPath, O_RDONLY, opened)) return e;
    constexpr std::size_t chunk = 64 * 1024;
    FileError e;
    for (;;) {
        if (bytes.size() >= limit) {
            overLimit = true;
            break;
        }
        const std::size_t have = bytes.size();
        const std::size_t want = std::min(chunk, limit - have);
        bytes.resize(have + want);
        std::size_t got = 0;
        e = host::read(opened.fd, bytes.data() + have, want, got);
        bytes.resize(have + got);
        if (e || got == 0) break;
        if (const void* at = std::memchr(bytes.data() + have, mark, got)) {
            bytes.resize(static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) + 1);
            break;
        }
    }
    ::close(opened.fd);
    if (e) bytes.clear();
    return e;
}

}  // namespace platform
