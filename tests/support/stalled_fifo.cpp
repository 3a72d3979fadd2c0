#include "support/stalled_fifo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testkit {

StalledFifo::StalledFifo(const std::filesystem::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
    readFd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(readFd_, 0) << path << ": " << std::strerror(errno);
    if (readFd_ < 0) return;
    ::fcntl(readFd_, F_SETPIPE_SZ, 4096);  // the smallest pipe: little to fill
    const int fill = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fill, 0) << path << ": " << std::strerror(errno);
    if (fill < 0) return;
    const char block[512] = {};
    for (ssize_t n; (n = ::write(fill, block, sizeof block)) > 0;) filled_ += static_cast<std::size_t>(n);
    while (::write(fill, block, 1) == 1) ++filled_;  // to the last byte: a short write must wait too
    ::close(fill);
    ::fcntl(readFd_, F_SETFL, 0);  // drain() waits for the writers
}

StalledFifo::~StalledFifo() {
    if (readFd_ >= 0) ::close(readFd_);
}

std::string StalledFifo::drain() {
    std::string all;
    char buffer[4096];
    for (ssize_t n; readFd_ >= 0 && (n = ::read(readFd_, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        all.append(buffer, static_cast<std::size_t>(n));
    }
    return all.size() > filled_ ? all.substr(filled_) : std::string();
}

}  // namespace testkit
