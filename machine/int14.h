// Software interrupt 14h, served by a FOSSIL substitute.
//
// Function 04h (initialise) answers AX = 1954h, BX = 0505h (revision 5,
// functions up to 05h), unless the settings say TALLYROW_FOSSIL=absent: then
// nothing answers and the registers come back unchanged. When the setting
// TALLYROW_FOSSIL_PORT<n> names a
// host serial device or pseudo-terminal for FOSSIL port n (DX; 0 is the first
// serial port), 04h opens it and answers 1954h only if it opens and is a
// terminal device.
// Function 00h (set line) takes the line byte in AL in the FOSSIL layout
// (bits 7-5 rate: 010 300 ... 111 9600, 000 19200, 001 38400; bits 4-3
// parity: 01 odd, 11 even, else none; bit 2: two stop bits; bits 1-0: word
// length - 5), programs an opened device with termios and returns the line
// and modem status in AX. Function 05h (de-initialise) closes the device.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "host/serial_line.h"
#include "process/settings.h"

namespace machine {

// The registers a software interrupt is called with and returns, in the
// order of the DOS register block.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};
static_assert(sizeof(Registers) == 20);

using host::LineSettings;
// The line a FOSSIL line byte (AL of function 00h) asks for.
LineSettings fossilLineSettings(std::uint8_t lineByte);

class FossilSubstitute {
public:
    // Serves one call; the machine traces it.
    void call(Registers& registers);
    // Closes the host devices it opened; the settings stay.
    void reset() { lines_.clear(); }

    // Whether a FOSSIL answers, and the host device behind each port.
    void configure(process::FossilSettings settings) { settings_ = std::move(settings); }
    const process::FossilSettings& settings() const { return settings_; }

private:
    bool initialise(std::uint16_t port);
    void setLine(std::uint16_t port, std::uint8_t lineByte);

    process::FossilSettings settings_;
    std::map<std::uint16_t, host::SerialLine> lines_;  // by FOSSIL port number
};

}  // namespace machine
