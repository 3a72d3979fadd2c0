/*
 * Answers the FOSSIL serial interrupt from a register block, optionally backed by host devices
 * named in the environment. Function 04h opens a port's device and keeps it in one map for the
 * whole process, 00h applies the line settings to that device if it is open, and 05h closes it.
 * Each call ends in the trace, whatever the function.
 */
#include "platform/int14.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/host_line.h"
#include "platform/io_trace.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr std::uint16_t fossilSignature = 0x1954;
constexpr std::uint16_t fossilRevisionAndTop = 0x0505;  // BH revision 5, BL highest function 05h

// An opened host device for one FOSSIL port; closed with the object.
class HostLine {
public:
    explicit HostLine(int fd) : fd_(fd) {}
    ~HostLine() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct Int14State {
    std::map<std::uint16_t, HostLine> lines;  // by FOSSIL port number
};
Int14State& state() {
    static Int14State s;
    return s;
}

std::string deviceVariable(std::uint16_t port) {
    return "TALLYROW_FOSSIL_PORT" + std::to_string(port);
}

// Function 04h: true when a FOSSIL answers for the port.
bool initialise(std::uint16_t port) {
    std::string device = environment(deviceVariable(port));
    if (device.empty()) return true;  // no host device: the substitute serves the port by itself
    Int14State& s = state();
    // A repeated 04h keeps the device already open, along with its settings.
    if (s.lines.count(port) != 0) return true;
    int fd;
    do {
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // The caller then leaves the registers alone, and the missing signature in AX tells the
    // program that no driver answered.
    if (fd < 0) return false;
    s.lines.emplace(port, fd);
    return true;
}

// Function 00h: the line byte onto the host device of the port, if any.
void setLine(std::uint16_t port, std::uint8_t lineByte) {
    auto it = state().lines.find(port);
    if (it == state().lines.end()) return;
    int fd = it->second.fd();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return;
    applyLineSettings(fossilLineSettings(lineByte), tio);
    ::tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

// The byte packs rate in bits 7-5, parity in 4-3, stop bits in 2 and word length in 1-0. 0xE3
// gives rate index 7, parity 0, bit 2 clear and length 3: 9600 baud, N, 1 stop bit, 8 data bits.
LineSettings fossilLineSettings(std::uint8_t lineByte) {
    static constexpr unsigned rates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
    static constexpr char parities[4] = {'N', 'O', 'N', 'E'};
    LineSettings line;
    line.rate = rates[lineByte >> 5];
    line.parity = parities[(lineByte >> 3) & 0x03];
    line.stopBits = (lineByte & 0x04) != 0 ? 2 : 1;
    line.dataBits = 5u + (lineByte & 0x03);
    return line;
}

void applyLineSettings(const LineSettings& line, termios& tio) {
    // The old size, parity and stop bits must go first, because the new ones are only ORed in.
    tio.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | PARODD | CSTOPB));
    static constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[(line.dataBits - 5) & 0x03] | CREAD | CLOCAL;
    if (line.stopBits == 2) tio.c_cflag |= CSTOPB;
    if (line.parity == 'O') tio.c_cflag |= PARENB | PARODD;
    if (line.parity == 'E') tio.c_cflag |= PARENB;
    speed_t speed = B0;
    switch (line.rate) {
    case 300: speed = B300; break;
    case 600: speed = B600; break;
    case 1200: speed = B1200; break;
    case 2400: speed = B2400; break;
    case 4800: speed = B4800; break;
    case 9600: speed = B9600; break;
    case 19200: speed = B19200; break;
    case 38400: speed = B38400; break;
    // Word length, parity and stop bits are already set by now; only the speeds are left alone.
    default: return;
    }
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
}

void interrupt14(Registers& r) {
    // Kept because the handlers overwrite r.ax, and the trace wants both the request and the
    // answer.
    const std::uint16_t ax = r.ax;
    const std::uint8_t function = static_cast<std::uint8_t>(ax >> 8);
    const bool present = environment("TALLYROW_FOSSIL") != "absent";
    if (present) {
        switch (function) {
        case 0x00:
            setLine(r.dx, static_cast<std::uint8_t>(ax));
            r.ax = 0x6008;  // AH: holding and shift registers empty; AL: bit 3 is always set
            break;
        case 0x04:
            if (initialise(r.dx)) {
                r.ax = fossilSignature;
                r.bx = fossilRevisionAndTop;
            }
            break;
        case 0x05:
            // Erasing the entry closes the device through HostLine's destructor; a port without
            // one is no error.
            state().lines.erase(r.dx);
            break;
        default:
            break;
        }
    }
    ioTrace::int14(ax, r.dx, r.ax);
}

namespace machine {
void resetInterrupt14() { state().lines.clear(); }
}  // namespace machine

}  // namespace platform
