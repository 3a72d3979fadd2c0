// The caller's door information record: the first 1453 bytes of TOLDOOR.<node>
// (or SXDOOR.<node>). The fields this system uses are decoded from their
// offsets; a text's capacity is the room up to the next field, so a length
// byte never reaches outside its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "records/counted_string.h"

namespace records {

struct DoorInfo {
    static constexpr std::size_t recordSize = 1453;

    // Field offsets in the record.
    static constexpr std::size_t offUserName = 0;
    static constexpr std::size_t offUserLocation = 31;
    static constexpr std::size_t offUserPassword = 124;
    static constexpr std::size_t offConferenceAccess = 202;
    static constexpr std::size_t offScreenLines = 210;
    static constexpr std::size_t offSecurityLevel = 214;
    static constexpr std::size_t offUploadFiles = 227;
    static constexpr std::size_t offDownloadFiles = 231;
    static constexpr std::size_t offUploadBytes = 235;
    static constexpr std::size_t offDownloadBytes = 243;
    static constexpr std::size_t offSecondsLeft = 368;
    static constexpr std::size_t offStringTableNumber = 400;
    static constexpr std::size_t offHiddenUser = 403;
    static constexpr std::size_t offFlagF1 = 506;
    static constexpr std::size_t offFlagS = 754;
    static constexpr std::size_t offFlagC = 755;
    static constexpr std::size_t offStatusBarOn = 756;
    static constexpr std::size_t offCaptureOn = 757;
    static constexpr std::size_t offFlagF2 = 758;
    static constexpr std::size_t offHighlightUser = 760;
    static constexpr std::size_t offGraphicsMode = 761;
    static constexpr std::size_t offLocalMode = 765;
    static constexpr std::size_t offDoorNodeNumber = 1118;

    CountedString<30> userName;
    CountedString<92> userLocation;      // 93 bytes up to the password
    CountedString<77> userPassword;      // 78 bytes up to the conference access; shown only masked
    CountedString<7> conferenceAccess;   // 8 bytes up to the screen lines
    std::uint8_t screenLines = 0;
    std::uint8_t securityLevel = 0;
    std::int32_t uploadFiles = 0;
    std::int32_t downloadFiles = 0;
    double uploadBytes = 0;
    double downloadBytes = 0;
    std::int32_t secondsLeft = 0;
    std::uint8_t stringTableNumber = 0;
    bool hiddenUser = false;
    bool flagF1 = false;
    bool flagS = false;
    bool flagC = false;
    bool statusBarOn = false;
    bool captureOn = false;
    bool flagF2 = false;
    bool highlightUser = false;
    CountedString<3> graphicsMode;
    bool localMode = false;
    std::uint8_t doorNodeNumber = 0;
};

// Decodes the fields from a whole record (recordSize bytes); a shorter span
// gives an all-zero record.
DoorInfo decodeDoorInfo(std::span<const std::uint8_t> record);

}  // namespace records
