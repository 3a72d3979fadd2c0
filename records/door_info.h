// The caller's door information record: the first 1453 bytes of TOLDOOR.<node>
// (or SXDOOR.<node>). A text's capacity is the room up to the next field, so
// a length byte never reaches outside its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "records/counted_string.h"
#include "records/field.h"

namespace records {

struct DoorInfo {
    static constexpr std::size_t recordSize = 1453;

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

    template <class Self, class Visit>
    static constexpr void visitFields(Self& d, Visit&& field) {
        field(FieldRow{"userName", 0}, d.userName);
        field(FieldRow{"userLocation", 31}, d.userLocation);
        field(FieldRow{"userPassword", 124, secret}, d.userPassword);
        field(FieldRow{"conferenceAccess", 202}, d.conferenceAccess);
        field(FieldRow{"screenLines", 210}, d.screenLines);
        field(FieldRow{"securityLevel", 214}, d.securityLevel);
        field(FieldRow{"uploadFiles", 227}, d.uploadFiles);
        field(FieldRow{"downloadFiles", 231}, d.downloadFiles);
        field(FieldRow{"uploadBytes", 235}, d.uploadBytes);
        field(FieldRow{"downloadBytes", 243}, d.downloadBytes);
        field(FieldRow{"secondsLeft", 368}, d.secondsLeft);
        field(FieldRow{"stringTableNumber", 400}, d.stringTableNumber);
        field(FieldRow{"hiddenUser", 403}, d.hiddenUser);
        field(FieldRow{"flagF1", 506}, d.flagF1);
        field(FieldRow{"flagS", 754}, d.flagS);
        field(FieldRow{"flagC", 755}, d.flagC);
        field(FieldRow{"statusBarOn", 756}, d.statusBarOn);
        field(FieldRow{"captureOn", 757}, d.captureOn);
        field(FieldRow{"flagF2", 758}, d.flagF2);
        field(FieldRow{"highlightUser", 760}, d.highlightUser);
        field(FieldRow{"graphicsMode", 761}, d.graphicsMode);
        field(FieldRow{"localMode", 765}, d.localMode);
        field(FieldRow{"doorNodeNumber", 1118}, d.doorNodeNumber);
    }
};

// Decodes the fields from a whole record (recordSize bytes); a shorter span
// gives an all-zero record.
inline DoorInfo decodeDoorInfo(std::span<const std::uint8_t> record) { return decodeRecord<DoorInfo>(record); }

}  // namespace records
