// A pseudo-terminal pair for FOSSIL tests; the slave's name is what a sysop
// would configure as the node's serial device.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace testkit {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slaveName_ = ptsname(master_);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const std::string& slaveName() const { return slaveName_; }
    // The slave's settings, as whoever opens the line next finds them.
    termios settings() const {
        termios tio{};
        int fd = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            tcgetattr(fd, &tio);
            close(fd);
        }
        return tio;
    }

private:
    int master_ = -1;
    std::string slaveName_;
};

}  // namespace testkit
