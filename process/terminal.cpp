#include "process/terminal.h"

#include "host/host_seam.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace process::terminal {
namespace {

struct TerminalState {
    bool saved = false;
    termios settings{};
};

// The settings found at the start, which endSession restores: one terminal
// per process, reached from an exit hook that may run on a signal.
TerminalState& state() {
    static TerminalState s;
    return s;
}

}  // namespace

// A terminal that says it takes no escape sequences gets the plain stream.
bool stdoutIsTerminal(const ConsoleSettings& settings) {
    return isatty(STDOUT_FILENO) == 1 && settings.terminalTakesEscapes;
}

Size size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {};
    return Size{ws.ws_row, ws.ws_col};
}

void beginSession() {
    TerminalState& s = state();
    if (s.saved || tcgetattr(STDOUT_FILENO, &s.settings) != 0) return;
    s.saved = true;
    termios quiet = s.settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDOUT_FILENO, TCSANOW, &quiet);
}

void endSession() {
    TerminalState& s = state();
    if (!s.saved) return;
    tcsetattr(STDOUT_FILENO, TCSANOW, &s.settings);
    s.saved = false;
}

bool inForeground() { return tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

namespace {

bool writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

namespace {
// The count writeAll adds to instead of writing, while a run inside another
// program stands; one per process, as standard output is.
constinit std::uint64_t* countedOutput = nullptr;
}  // namespace

void countOutputInstead(std::uint64_t* bytes) { countedOutput = bytes; }

bool writeAll(std::string_view bytes) {
    if (countedOutput != nullptr) {
        *countedOutput += bytes.size();
        return true;
    }
    return writeAllTo(STDOUT_FILENO, bytes);
}

bool writeError(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd ready{STDERR_FILENO, POLLOUT, 0};
        const int n = ::poll(&ready, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || (ready.revents & POLLOUT) == 0) return false;
        const std::size_t piece = bytes.size() < PIPE_BUF ? bytes.size() : PIPE_BUF;
        const ssize_t written = ::write(STDERR_FILENO, bytes.data(), piece);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

LibraryWarningsHeld::LibraryWarningsHeld() {
    const int null = host::seam::uncounted::openNullDevice(host::processHost(), host::OpenFor::writing, true);
    if (null < 0) return;
    saved_ = host::seam::uncounted::duplicate(host::processHost(), STDERR_FILENO, 3);
    if (saved_ >= 0 && host::seam::uncounted::copyOnto(host::processHost(), null, STDERR_FILENO) != 0) {
        host::seam::uncounted::close(host::processHost(), saved_);
        saved_ = -1;
    }
    host::seam::uncounted::close(host::processHost(), null);
}

LibraryWarningsHeld::~LibraryWarningsHeld() {
    if (saved_ < 0) return;
    host::seam::uncounted::copyOnto(host::processHost(), saved_, STDERR_FILENO);
    host::seam::uncounted::close(host::processHost(), saved_);
}

}  // namespace process::terminal
