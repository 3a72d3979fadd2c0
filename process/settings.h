// The run's settings: every environment variable the programs read, read
// once by each program's main and handed down in parts (the host, the
// machine, the console, the kit, the run report). Tests and fuzzers fill the
// fields themselves.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "host/drive_map.h"

namespace process {

// The terminal and the drawing: TERM, NO_COLOR, TALLYROW_ROWS.
struct ConsoleSettings {
    // False when TERM is unset, empty or "dumb": such a terminal gets the
    // plain stream, as a pipe does.
    bool terminalTakesEscapes = false;
    // False when NO_COLOR is set, whatever its value.
    bool colours = true;
    // TALLYROW_ROWS as given; "25" and "50" choose the screen's rows.
    std::string rows;
};

// The FOSSIL substitute: TALLYROW_FOSSIL=absent, and the host serial device
// behind each FOSSIL port n, TALLYROW_FOSSIL_PORTn.
struct FossilSettings {
    bool absent = false;
    std::map<std::uint16_t, std::string> devices;  // only non-empty values
    // The device behind a port; "" when none.
    const std::string& device(std::uint16_t port) const;
    static std::string variable(std::uint16_t port);
};

struct Settings {
    std::string tolven;        // TOLVEN: the BBS home directory, a DOS path
    host::DriveMap drives;           // TALLYROW_DRIVE_<X>
    std::string heap;          // TALLYROW_HEAP: the kit's heap in bytes, as given
    ConsoleSettings console;   // TERM, NO_COLOR, TALLYROW_ROWS
    FossilSettings fossil;     // TALLYROW_FOSSIL, TALLYROW_FOSSIL_PORTn
    std::string ioTrace;       // TALLYROW_IO_TRACE: host file of the port trace
    std::string failCall;      // TALLYROW_FAIL_CALL: the failure seam, as given
    bool summaryLog = false;   // TALLYROW_LOG=summary
    std::string historyWait;   // TALLYROW_HISTORY_WAIT: milliseconds, as given
    std::string topTime;       // TALLYROW_TOP_TIME: seconds since 1970, as given
    std::string board;         // TALLYROW_BOARD: tallyrow-top's board kind, as given
    std::string users;         // TALLYROW_USERS: that board's user base, a host path
};

// Reads the settings from the process's environment: the one place that does.
Settings readSettings();

}  // namespace process
