// The door kit's program-wide state: what the start-up fixes and loads, owned
// here for the whole run.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"
#include "serial/uart.h"

namespace door {

struct DoorKit {
    std::uint8_t NodeNumber = 0;   // 1 to 225, from the first argument
    bool quickStart = false;       // second argument is "QUICK" in any case
    records::BbsConfig bbsConfig;  // all zeros until loaded
    records::DoorInfo doorInfo;    // all zeros until loaded
    records::DoorBlocks* doorBlocks = nullptr;
    // Open mode of every record file: compatibility until the capture file
    // opens, deny-none after it.
    std::uint8_t recordOpenMode = platform::openModeCompatibility;
    platform::TextFile captureFile;
    serial::UartState uart;  // the UART driver's state while the kit runs
};

DoorKit& kit();
void resetKit();  // a fresh, zero-filled kit (tests)

// The whole start-up: checks, then the door set-up. Returns only on success;
// a failed check shows its error screen and ends the program with exit code 1.
void doorStartup();

// The second half of the start-up (allocation, records, port, capture file,
// status bar, text area).
void doorSetup();

}  // namespace door
