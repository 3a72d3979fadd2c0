#include "process/trace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "host/host_seam.h"
#include "process/terminal.h"

namespace process {
namespace {

// Writes `text` to standard error without waiting on it (dropped when it
// cannot be written now); gives up on a failure.
void writeError(std::string_view text) { terminal::writeError(text); }

// The reason for a failed trace write, without strerror: the write may come
// from a signal handler, where nothing may allocate or read the locale.
std::string_view writeFailureReason(int error) {
    switch (error) {
        case ENOSPC: return "No space left on device";
        case EDQUOT: return "Disk quota exceeded";
        case EFBIG: return "File too large";
        case EIO: return "Input/output error";
        case EPIPE: return "Broken pipe";
        case EAGAIN: return "Resource temporarily unavailable";
        case EBADF: return "Bad file descriptor";
        case EINVAL: return "Invalid argument";
        case EPERM: return "Operation not permitted";
        default: return "write failed";
    }
}

}  // namespace

TraceFile::TraceFile(TraceFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), failed_(other.failed_) {
    other.fd_ = -1;
}

TraceFile::TraceFile(const char* hostPath) : path_(hostPath) {
    do {
        fd_ = ::open(hostPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
        // Opened: later writes may wait as any file write does.
        host::seam::uncounted::clearNonBlocking(host::processHost(), fd_);
        return;
    }
    writeError(std::string("tallyrow: warning: no I/O trace, cannot open ") + hostPath + ": " + std::strerror(errno) +
               "\n");
}

TraceFile& TraceFile::operator=(TraceFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) host::seam::uncounted::close(host::processHost(), fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        failed_ = other.failed_;
        other.fd_ = -1;
    }
    return *this;
}

TraceFile::~TraceFile() {
    if (fd_ >= 0) host::seam::uncounted::close(host::processHost(), fd_);
}

void TraceFile::append(std::string_view line) const {
    if (fd_ < 0 || failed_) return;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            // One line, written in pieces so that nothing is allocated.
            writeError("tallyrow: warning: I/O trace ended, cannot write ");
            writeError(path_);
            writeError(": ");
            writeError(writeFailureReason(n < 0 ? errno : ENOSPC));
            writeError("\n");
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace process
