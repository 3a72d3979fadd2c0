#include "host/door_line.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/host_seam.h"

namespace host {

namespace {

volatile sig_atomic_t hangUpSeen = 0;
bool hangUpCaught = false;
sigset_t hangUpBlocked;  // the mask the line's waits run under: SIGHUP let through

void onHangUp(int) { hangUpSeen = 1; }

// The terminal as found, for its restore (also from a signal's exit hook:
// tcsetattr is async-signal-safe).
struct SavedTerminal {
    termios settings{};
    volatile sig_atomic_t saved = 0;
    int fd = -1;
};
SavedTerminal& savedTerminal() {
    static SavedTerminal s;
    return s;
}

// Waits for `events` on `fd` up to `milliseconds` (negative: no limit);
// SIGHUP ends the wait when `endOnHangUp`. 1 ready, 0 timed out, -1 hung
// up, -2 failed.
int waitFor(int fd, short events, int milliseconds, bool endOnHangUp) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        if (endOnHangUp && hangUpSeen) return -1;
        pollfd p{fd, events, 0};
        timespec limit{};
        timespec* wait = nullptr;
        if (milliseconds >= 0) {
            const auto left = until - std::chrono::steady_clock::now();
            const long long ns = left.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            limit.tv_sec = static_cast<time_t>(ns / 1000000000LL);
            limit.tv_nsec = static_cast<long>(ns % 1000000000LL);
            wait = &limit;
        }
        const int n = ::ppoll(&p, 1, wait, hangUpCaught ? &hangUpBlocked : nullptr);
        if (n > 0) return 1;
        if (n == 0) return 0;
        if (errno != EINTR) return -2;
    }
}

}  // namespace

bool isInheritedSocket(long long fd) {
    if (fd <= 2 || fd > 1'000'000) return false;
    struct stat st{};
    if (seam::uncounted::descriptorStatus(processHost(), static_cast<int>(fd), st) != 0) return false;
    return S_ISSOCK(st.st_mode);
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

TerminalSize terminalSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_row, ws.ws_col};
}

DoorLine::DoorLine() = default;

DoorLine::DoorLine(int socketFd) : in_(socketFd), out_(socketFd), socket_(true) {}

DoorLine::~DoorLine() { restoreTerminal(); }

DoorLine::Read DoorLine::read(std::string& into, int milliseconds) {
    const int ready = waitFor(in_, POLLIN, milliseconds, true);
    if (ready == -1) return Read::hungUp;
    if (ready == -2) return Read::failed;
    if (ready == 0) return Read::timedOut;
    char buffer[512];
    for (;;) {
        const long n = seam::uncounted::readLineBytes(processHost(), in_, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return Read::bytes;
        }
        if (n == 0) return Read::ended;
        if (errno == EINTR) {
            if (hangUpSeen) return Read::hungUp;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::timedOut;
        // A pseudo-terminal whose other side closed reads EIO: the caller is gone.
        if (errno == EIO || errno == ECONNRESET) return Read::ended;
        return Read::failed;
    }
}

DoorLine::Write DoorLine::write(std::string_view bytes, int milliseconds) {
    while (!bytes.empty()) {
        // A write still goes out after a hang-up (the last reset of the
        // attributes), bounded as every write is: a line that is gone fails
        // at once.
        const int ready = waitFor(out_, POLLOUT, milliseconds, false);
        if (ready == 0) return Write::timedOut;
        if (ready < 0) return Write::failed;
        long n;
        if (socket_) {
            // Never blocks: what the socket has no room for waits for the next poll.
            n = ::send(out_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else {
            // A pipe or terminal that polls writable takes a small piece without waiting.
            n = seam::uncounted::writeLineBytes(processHost(), out_, bytes.data(), bytes.size() < 512 ? bytes.size() : 512);
        }
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return Write::failed;
    }
    return Write::written;
}

void DoorLine::takeTerminal() {
    if (socket_ || !isTerminal(in_)) return;
    SavedTerminal& s = savedTerminal();
    if (s.saved) return;
    termios t{};
    if (::tcgetattr(in_, &t) != 0) return;
    s.settings = t;
    s.fd = in_;
    s.saved = 1;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    // The door writes its own CR LF: the terminal adds nothing.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(in_, TCSANOW, &t);
}

void DoorLine::restoreTerminal() { restoreDoorTerminal(); }

void restoreDoorTerminal() {
    SavedTerminal& s = savedTerminal();
    if (!s.saved) return;
    s.saved = 0;
    ::tcsetattr(s.fd, TCSANOW, &s.settings);
}

void catchHangUp() {
    struct sigaction old{};
    if (::sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction sa{};
    sa.sa_handler = onHangUp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait in progress ends
    ::sigaction(SIGHUP, &sa, nullptr);
    // SIGHUP is held outside the waits, so one that comes between a check and
    // the next wait is taken at the wait's start instead of being slept through.
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &hup, &hangUpBlocked);
    sigdelset(&hangUpBlocked, SIGHUP);
    hangUpCaught = true;
}

bool hungUp() { return hangUpSeen != 0; }

namespace {

struct Closing {
    char bytes[32] = {};
    std::size_t size = 0;
    int fd = -1;
    volatile sig_atomic_t armed = 0;
};
Closing& closing() {
    static Closing c;
    return c;
}

}  // namespace

void armClosing(int fd, std::string_view bytes) {
    Closing& c = closing();
    c.armed = 0;
    c.size = bytes.size() < sizeof c.bytes ? bytes.size() : sizeof c.bytes;
    for (std::size_t i = 0; i < c.size; ++i) c.bytes[i] = bytes[i];
    c.fd = fd;
    c.armed = 1;
}

void writeClosing() {
    Closing& c = closing();
    if (!c.armed) return;
    c.armed = 0;
    std::size_t done = 0;
    while (done < c.size) {
        pollfd p{c.fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) return;
        const long n = seam::uncounted::writeLineBytes(processHost(), c.fd, c.bytes + done, c.size - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void disarmClosing() { closing().armed = 0; }

}  // namespace host
