#include "files/whole_file.h"

#include <cstring>

#include "host/host_seam.h"

namespace files {

std::string unwritableKind(const host::Host& host, const std::string& hostPath) {
    host::FileStatus st;
    if (host::seam::uncounted::status(host, hostPath, st) != 0) return {};
    if (st.kind == host::FileKind::fifo) return "a FIFO";
    if (st.kind == host::FileKind::socket) return "a socket";
    if (st.kind == host::FileKind::blockDevice) return "a block device";
    return {};
}

host::FileError readUntilMark(host::Host& host, const std::string& hostPath, char mark, std::size_t limit, std::string& bytes,
                        bool& overLimit) {
    bytes.clear();
    overLimit = false;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, host::OpenFor::reading, opened)) return e;
    constexpr std::size_t chunk = 64 * 1024;
    host::FileError e;
    bool marked = false;
    // One byte past the limit is asked for, so a file of exactly `limit`
    // bytes meets its end, and a display of exactly `limit` bytes its mark,
    // and is kept; only a longer one is refused.
    while (!marked) {
        const std::size_t have = bytes.size();  // never above limit here
        const std::size_t want = limit - have < chunk ? limit - have + 1 : chunk;
        bytes.resize(have + want);
        std::size_t got = 0;
        e = host::seam::read(host, opened.fd, bytes.data() + have, want, got);
        bytes.resize(have + got);
        if (e || got == 0) break;
        if (const void* at = std::memchr(bytes.data() + have, mark, got)) {
            bytes.resize(static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) + 1);
            marked = true;
        }
        // The limit counts the display, not its end mark.
        if (bytes.size() - (marked ? 1 : 0) > limit) {
            overLimit = true;
            bytes.resize(limit);
            break;
        }
    }
    host::seam::uncounted::close(host, opened.fd);
    if (e) bytes.clear();
    return e;
}

}  // namespace files
