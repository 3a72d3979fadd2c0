// The kit's door state and its block of heap pointers. Both live in blocks of
// the kit's heap from the door set-up to the shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/counted_string.h"

namespace records {

struct DoorState {
    static constexpr std::size_t blockSize = 1262;  // heap block the state occupies

    std::uint8_t node = 0;
    std::int32_t kit1 = 0;
    std::int32_t kit2 = 0;
    std::uint8_t kit3 = 0;
    std::uint8_t kit4 = 0;
    std::uint8_t kit5 = 0;
    std::uint8_t screenRows = 0;
    std::uint8_t kit6 = 0;
    std::int32_t timeLimit = 0;
    CountedString<5> eventTime;
    std::uint8_t eventCode = 0;
    CountedString<30> eventParam;
    CountedString<5> kitTime;
    std::uint8_t statusPage = 0;
    std::uint8_t kitBytes[9] = {};
    CountedString<8> startTime;
    std::uint32_t sxDoorStamp = 0;
    std::uint8_t kit7 = 0;
    std::uint8_t kit8 = 0;
    std::uint16_t kit9 = 0;
    std::uint8_t kit10 = 0;
};
static_assert(sizeof(DoorState) <= DoorState::blockSize);

// Sizes of the four string blocks (records 1-50, 51-99, 100-150, 151-200).
constexpr std::size_t stringBlock1Size = 12800;
constexpr std::size_t stringBlock2Size = 12544;
constexpr std::size_t stringBlock3Size = 13056;
constexpr std::size_t stringBlock4Size = 12800;

// Eight pointer slots, in the kit's slot order; three are left unset.
struct DoorBlocks {
    static constexpr std::size_t blockSize = 32;

    void* unset1 = nullptr;
    void* unset2 = nullptr;
    std::uint8_t* stringBlock1 = nullptr;
    std::uint8_t* stringBlock2 = nullptr;
    std::uint8_t* stringBlock3 = nullptr;
    std::uint8_t* stringBlock4 = nullptr;
    void* unset7 = nullptr;
    DoorState* doorState = nullptr;
};

}  // namespace records
