#include "platform/trace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

TraceFile::TraceFile(const char* hostPath) {
    fd_ = ::open(hostPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

TraceFile& TraceFile::operator=(TraceFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TraceFile::~TraceFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TraceFile::append(std::string_view line) const {
    if (fd_ < 0) return;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace platform
