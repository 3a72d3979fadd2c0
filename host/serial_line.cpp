#include "host/serial_line.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "host/host_seam.h"

namespace host {

std::optional<SerialLine> SerialLine::open(const std::string& hostPath) {
    const int fd = seam::uncounted::openSerialDevice(processHost(), hostPath);
    if (fd < 0) return std::nullopt;
    SerialLine line(fd);
    if (::isatty(fd) != 1) return std::nullopt;
    return line;
}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) seam::uncounted::close(processHost(), fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SerialLine::~SerialLine() {
    if (fd_ >= 0) seam::uncounted::close(processHost(), fd_);
}

void SerialLine::setLine(const LineSettings& line) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return;
    applyLineSettings(line, tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

void applyLineSettings(const LineSettings& line, termios& tio) {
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
    default: return;
    }
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
}

}  // namespace host
