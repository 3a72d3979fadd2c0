// The line of a door to its caller, as the host gives it: standard input and
// output (the board's pseudo-terminal or pipes), or a socket descriptor the
// board left open. Every wait is bounded: a read waits at most the time it
// is given, a write gives up when the line takes nothing for its timeout (a
// caller who stopped reading never holds the door). A hang-up (SIGHUP, the
// carrier lost) ends the waits at once. The telnet and code-page work is the
// door's own (live/caller_line.h); this room only moves bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// True when `fd` is above the standard descriptors, open, and a socket.
bool isInheritedSocket(long long fd);

// True when `fd` is a terminal device.
bool isTerminal(int fd);

// The terminal's size on `fd`; zeros when it is no terminal or cannot tell.
struct TerminalSize {
    int rows = 0, columns = 0;
};
TerminalSize terminalSize(int fd);

class DoorLine {
public:
    // Standard input and output.
    DoorLine();
    // A socket, both ways.
    explicit DoorLine(int socketFd);
    ~DoorLine();
    DoorLine(const DoorLine&) = delete;
    DoorLine& operator=(const DoorLine&) = delete;

    bool socket() const { return socket_; }
    int outputDescriptor() const { return out_; }

    enum class Read { bytes, timedOut, ended, hungUp, failed };
    // Waits up to `milliseconds` for bytes and appends what is there.
    Read read(std::string& into, int milliseconds);

    enum class Write { written, timedOut, failed };
    // Writes all bytes, giving up when the line takes nothing for
    // `milliseconds` in a row.
    Write write(std::string_view bytes, int milliseconds);

    // A terminal on standard input in character mode (no line editing, no
    // echo, no signals from keys, CR kept as CR, output as written) for the
    // visit; put back as
    // found by restoreTerminal, by the destructor, and by the exit hook of a
    // signal that ends the process.
    void takeTerminal();
    void restoreTerminal();

private:
    int in_ = 0, out_ = 1;
    bool socket_ = false;
};

// Catches SIGHUP from now on (unless it was ignored at start): the line's
// waits then end with hungUp. Call after process::installSignalHandlers.
void catchHangUp();
bool hungUp();

// Puts back the terminal settings takeTerminal changed; nothing when none
// were. Async-signal-safe, for an exit hook.
void restoreDoorTerminal();

// The bytes a visit ends with (attributes reset, a fresh line) for an end
// the visit does not write itself: a stop or a signal. armClosing keeps
// them (at most 32 bytes) with the line's descriptor; writeClosing writes
// them once, waiting at most a second for the line, and is async-signal-safe,
// for an exit hook; disarmClosing forgets them, once the visit wrote its own.
void armClosing(int fd, std::string_view bytes);
void writeClosing();
void disarmClosing();

}  // namespace host
