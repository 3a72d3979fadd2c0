#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace platform
