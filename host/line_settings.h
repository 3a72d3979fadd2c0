// A serial line's set-up in plain terms: what the emulated PC's FOSSIL asks
// for and what a host serial device is programmed with. A value alone, with
// no host call behind it, so the emulated PC may name it too.
#pragma once

namespace host {

struct LineSettings {
    unsigned rate = 0;       // bit/s
    unsigned dataBits = 8;   // 5 to 8
    char parity = 'N';       // 'N', 'O' or 'E'
    unsigned stopBits = 1;   // 1 or 2
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

}  // namespace host
