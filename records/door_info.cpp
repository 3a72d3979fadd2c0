/*
 * Turns the raw bytes of one caller record into a DoorInfo, taking each field from its own place
 * in the record. The helpers assemble numbers byte by byte, so the result depends neither on
 * alignment nor on the host's byte order, and it keeps no reference to the span it came from.
 */
#include "records/door_info.h"

#include "records/bytes.h"

namespace records {

DoorInfo decodeDoorInfo(std::span<const std::uint8_t> r) {
    DoorInfo d;
    // This one check covers the reads below, since u8At, i32At and doubleAt index the span
    // unchecked. A short record gives a DoorInfo with its default values.
    if (r.size() < DoorInfo::recordSize) return d;
    d.userName = textAt<30>(r, DoorInfo::offUserName);
    d.userLocation = textAt<92>(r, DoorInfo::offUserLocation);
    d.userPassword = textAt<77>(r, DoorInfo::offUserPassword);
    d.conferenceAccess = textAt<7>(r, DoorInfo::offConferenceAccess);
    d.screenLines = u8At(r, DoorInfo::offScreenLines);
    d.securityLevel = u8At(r, DoorInfo::offSecurityLevel);
    d.uploadFiles = i32At(r, DoorInfo::offUploadFiles);
    d.downloadFiles = i32At(r, DoorInfo::offDownloadFiles);
    d.uploadBytes = doubleAt(r, DoorInfo::offUploadBytes);
    d.downloadBytes = doubleAt(r, DoorInfo::offDownloadBytes);
    d.secondsLeft = i32At(r, DoorInfo::offSecondsLeft);
    d.stringTableNumber = u8At(r, DoorInfo::offStringTableNumber);
    d.hiddenUser = boolAt(r, DoorInfo::offHiddenUser);
    d.flagF1 = boolAt(r, DoorInfo::offFlagF1);
    d.flagS = boolAt(r, DoorInfo::offFlagS);
    d.flagC = boolAt(r, DoorInfo::offFlagC);
    d.statusBarOn = boolAt(r, DoorInfo::offStatusBarOn);
    d.captureOn = boolAt(r, DoorInfo::offCaptureOn);
    d.flagF2 = boolAt(r, DoorInfo::offFlagF2);
    d.highlightUser = boolAt(r, DoorInfo::offHighlightUser);
    d.graphicsMode = textAt<3>(r, DoorInfo::offGraphicsMode);
    d.localMode = boolAt(r, DoorInfo::offLocalMode);
    d.doorNodeNumber = u8At(r, DoorInfo::offDoorNodeNumber);
    return d;
}

}  // namespace records
