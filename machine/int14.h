// Software interrupt 14h, served by a FOSSIL substitute.
//
// Function 04h (initialise) answers AX = 1954h, BX = 0505h (revision 5,
// functions up to 05h), unless the line backend says no FOSSIL is loaded:
// then nothing answers and the registers come back unchanged. When the
// backend has a line behind FOSSIL port n (DX; 0 is the first serial port),
// 04h opens it and answers 1954h only if it opens.
// Function 00h (set line) takes the line byte in AL in the FOSSIL layout
// (bits 7-5 rate: 010 300 ... 111 9600, 000 19200, 001 38400; bits 4-3
// parity: 01 odd, 11 even, else none; bit 2: two stop bits; bits 1-0: word
// length - 5), programs an opened line and returns the line and modem status
// in AX. Function 05h (de-initialise) closes the line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "machine/backends.h"

namespace machine {

// The registers a software interrupt is called with and returns, in the
// order of the DOS register block.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};
static_assert(sizeof(Registers) == 20);

// The line a FOSSIL line byte (AL of function 00h) asks for.
host::LineSettings fossilLineSettings(std::uint8_t lineByte);

class FossilSubstitute {
public:
    // Serves one call; the machine traces it.
    void call(Registers& registers);
    // Closes the lines it opened; the backend stays.
    void reset() { lines_.clear(); }

    // The FOSSIL's presence and the lines behind its ports; without one, a
    // FOSSIL is loaded with no line behind any port.
    void configure(std::unique_ptr<LineBackend> backend);
    // Why no FOSSIL answers on the port, for the failure line.
    std::string failureDetail(std::uint16_t port) const;

private:
    bool initialise(std::uint16_t port);
    void setLine(std::uint16_t port, std::uint8_t lineByte);

    std::unique_ptr<LineBackend> backend_;  // null: loaded, no lines
    std::map<std::uint16_t, std::unique_ptr<SerialLine>> lines_;  // opened, by FOSSIL port number
};

}  // namespace machine
