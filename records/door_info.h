// The caller's door information record: the first 1453 bytes of TOLDOOR.<node>
// (or SXDOOR.<node>).
#pragma once

#include <cstdint>
#include <span>

#include "records/counted_string.h"

namespace records {

struct DoorInfo {
    static constexpr std::size_t recordSize = 1453;
    // Fields are added with the door information loader.
    bool captureOn = false;
    bool localMode = false;
    std::uint8_t doorNodeNumber = 0;
    std::int32_t secondsLeft = 0;
    std::uint8_t stringTableNumber = 0;
};

}  // namespace records
