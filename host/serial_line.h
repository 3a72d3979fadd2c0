// A host serial device or pseudo-terminal behind an emulated serial port:
// opened without becoming the controlling terminal, programmed with termios,
// closed with the object.
#pragma once

#include <optional>
#include <string>

#include "host/line_settings.h"

struct termios;

namespace host {

class SerialLine {
public:
    // The device at `hostPath`, or nothing when it does not open or is no
    // terminal device.
    static std::optional<SerialLine> open(const std::string& hostPath);

    SerialLine(SerialLine&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SerialLine& operator=(SerialLine&& other) noexcept;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;
    ~SerialLine();

    // Programs rate, word length, parity and stop bits; a device without
    // terminal settings is left as it is.
    void setLine(const LineSettings& line);

private:
    explicit SerialLine(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Rate, word length, parity and stop bits of `line` into `tio`, with the
// receiver on and modem lines ignored; the other settings stay as they are.
// A rate termios has no constant for is left unchanged.
void applyLineSettings(const LineSettings& line, termios& tio);

}  // namespace host
