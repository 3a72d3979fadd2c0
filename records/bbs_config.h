// The node's BBS configuration record: the first 10000 bytes of CONFIG.<node>.
// Only the fields this system uses are kept, each decoded from its offset.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "records/counted_string.h"

namespace records {

struct BbsConfig {
    static constexpr std::size_t recordSize = 10000;

    // Field offsets in the record.
    static constexpr std::size_t offStringTablePath = 113;
    static constexpr std::size_t offDataPath = 174;
    static constexpr std::size_t offCapturePath = 723;
    static constexpr std::size_t offComIrq = 845;
    static constexpr std::size_t offComVector = 846;
    static constexpr std::size_t offComBaseAddress = 850;
    static constexpr std::size_t offComDriver = 856;
    static constexpr std::size_t offComPort = 857;
    static constexpr std::size_t offComBaudRate = 858;
    static constexpr std::size_t offComParity = 862;
    static constexpr std::size_t offComDataBits = 863;
    static constexpr std::size_t offComStopBits = 864;
    static constexpr std::size_t offSystemPassword1 = 1458;
    static constexpr std::size_t offSystemPassword2 = 1474;
    static constexpr std::size_t offNewUserPassword = 1490;
    static constexpr std::size_t offVipPassword = 1506;
    static constexpr std::size_t offUseSxDoor = 1538;
    static constexpr std::size_t offStatusForeground = 1546;
    static constexpr std::size_t offStatusBackground = 1547;
    static constexpr std::size_t offStatusHighlight = 1548;
    static constexpr std::size_t offUse25Lines = 5317;
    static constexpr std::size_t offTallScreenOption = 5321;

    // The string table path has room for 60 characters before the data path;
    // the other open-ended paths take the length byte at face value.
    CountedString<60> stringTablePath;
    CountedString<255> dataPath;
    CountedString<255> capturePath;
    std::uint8_t comIrq = 0;
    CountedString<3> comVector;
    CountedString<5> comBaseAddress;
    std::uint8_t comDriver = 0;
    std::uint8_t comPort = 0;
    std::int32_t comBaudRate = 0;
    char comParity = 0;
    std::uint8_t comDataBits = 0;
    std::uint8_t comStopBits = 0;
    CountedString<15> systemPassword1;
    CountedString<15> systemPassword2;
    CountedString<15> newUserPassword;
    CountedString<15> vipPassword;
    bool useSxDoor = false;
    std::uint8_t statusForeground = 0;
    std::uint8_t statusBackground = 0;
    std::uint8_t statusHighlight = 0;
    bool use25Lines = false;
    bool tallScreenOption = false;
};

// Decodes the fields from a whole record (recordSize bytes).
BbsConfig decodeBbsConfig(std::span<const std::uint8_t> record);

}  // namespace records
