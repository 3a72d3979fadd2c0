/*
 * Builds a short text line for an event and passes it to memory while a capture runs, and to the
 * file named by TALLYROW_IO_TRACE if one is open. The event functions chain calls on a temporary
 * Line and finish with emit. The first emit opens the file, and its descriptor then stays in the
 * shared state until reset.
 */
#include "platform/io_trace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform::ioTrace {
namespace {

struct TraceState {
    bool looked = false;   // TALLYROW_IO_TRACE has been read
    // Stays -1 when the variable is unset or empty or the open failed.
    int fd = -1;
    bool capturing = false;
    std::vector<std::string> lines;
};
TraceState& state() {
    static TraceState s;
    return s;
}

// The line is built in a fixed buffer without allocation: uartClose, and with
// it the trace, also runs from the signal handlers.
class Line {
public:
    Line& text(const char* s) {
        while (*s != '\0') put(*s++);
        return *this;
    }
    Line& hex(unsigned value, int digits) {
        static constexpr char digitChars[] = "0123456789ABCDEF";
        // Takes the highest digit first and keeps leading zeros: 3F8h with four digits uses shifts
        // 12, 8, 4 and 0 and gives 03F8.
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put(digitChars[(value >> shift) & 0xF]);
        return *this;
    }
    Line& decimal(unsigned value) {
        // Ten places hold the largest 32-bit value, 4294967295. Digits come out lowest first and
        // are then put in reverse, and the do loop makes zero print as one digit.
        char reversed[10];
        int n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) put(reversed[--n]);
        return *this;
    }
    void emit() {
        TraceState& s = state();
        // Taken before the newline is added, so captured lines do not contain it. This step may
        // allocate, but runs only during a capture.
        if (s.capturing) s.lines.emplace_back(buffer_, length_);
        if (!s.looked) {
            // Set before the open, so a failed open is not tried again at the next event.
            s.looked = true;
            const char* path = std::getenv("TALLYROW_IO_TRACE");
            if (path != nullptr && *path != '\0') {
                s.fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            }
        }
        if (s.fd < 0) return;
        buffer_[length_++] = '\n';  // put() keeps one byte free for it
        const char* p = buffer_;
        std::size_t left = length_;
        while (left > 0) {
            ssize_t n = ::write(s.fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the trace is a diagnostic: a failing write is dropped
            // A write may take only part of the line, so the loop goes on with the rest.
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

private:
    void put(char c) {
        // Text stops at 63 characters; anything longer is cut.
        if (length_ + 1 < sizeof buffer_) buffer_[length_++] = c;
    }

    char buffer_[64];  // the longest line has 33 characters
    std::size_t length_ = 0;
};

}  // namespace

void inPort(std::uint16_t address, std::uint8_t value) {
    Line().text("in ").hex(address, 4).text(" ").hex(value, 2).emit();
}
void outPort(std::uint16_t address, std::uint8_t value) {
    Line().text("out ").hex(address, 4).text(" ").hex(value, 2).emit();
}
void cli() { Line().text("cli").emit(); }
void sti() { Line().text("sti").emit(); }
void getVector(std::uint8_t number) { Line().text("getvect ").hex(number, 2).emit(); }
void setVector(std::uint8_t number) { Line().text("setvect ").hex(number, 2).emit(); }
void irq(unsigned line) { Line().text("irq ").decimal(line).emit(); }
void int14(std::uint16_t ax, std::uint16_t dx, std::uint16_t axAfter) {
    Line().text("int14 AX=").hex(ax, 4).text(" DX=").hex(dx, 4).text(" -> AX=").hex(axAfter, 4).emit();
}

void reset() {
    TraceState& s = state();
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    // The next event reads the environment again, so a changed file name takes effect.
    s.looked = false;
    s.capturing = false;
    s.lines.clear();
}

void startCapture() {
    state().capturing = true;
    state().lines.clear();
}

std::vector<std::string> captured() { return state().lines; }

}  // namespace platform::ioTrace
