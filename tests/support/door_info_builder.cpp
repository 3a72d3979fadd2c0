#include "support/door_info_builder.h"

#include <algorithm>
#include <fstream>

#include "records/bytes.h"
#include "records/door_info.h"

namespace testkit {

using records::DoorInfo;

DoorInfoBuilder::DoorInfoBuilder() : bytes_(DoorInfo::recordSize, 0) {}

DoorInfoBuilder& DoorInfoBuilder::text(std::size_t offset, std::size_t room, std::string_view value,
                                       int lengthByte) {
    value = value.substr(0, room - 1);  // the characters stay inside the field
    records::putText(bytes_, offset, value, lengthByte);
    return *this;
}

DoorInfoBuilder& DoorInfoBuilder::userName(std::string_view t, int l) { return text(DoorInfo::offUserName, 31, t, l); }
DoorInfoBuilder& DoorInfoBuilder::userLocation(std::string_view t, int l) {
    return text(DoorInfo::offUserLocation, 93, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::userPassword(std::string_view t, int l) {
    return text(DoorInfo::offUserPassword, 78, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::conferenceAccess(std::string_view t, int l) {
    return text(DoorInfo::offConferenceAccess, 8, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::graphicsMode(std::string_view t, int l) {
    return text(DoorInfo::offGraphicsMode, 4, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::screenLines(std::uint8_t v) { return byteAt(DoorInfo::offScreenLines, v); }
DoorInfoBuilder& DoorInfoBuilder::securityLevel(std::uint8_t v) { return byteAt(DoorInfo::offSecurityLevel, v); }
DoorInfoBuilder& DoorInfoBuilder::uploadFiles(std::int32_t v) {
    records::putI32(bytes_, DoorInfo::offUploadFiles, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::downloadFiles(std::int32_t v) {
    records::putI32(bytes_, DoorInfo::offDownloadFiles, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::uploadBytes(double v) {
    records::putDouble(bytes_, DoorInfo::offUploadBytes, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::downloadBytes(double v) {
    records::putDouble(bytes_, DoorInfo::offDownloadBytes, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::secondsLeft(std::int32_t v) {
    records::putI32(bytes_, DoorInfo::offSecondsLeft, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::stringTableNumber(std::uint8_t v) {
    return byteAt(DoorInfo::offStringTableNumber, v);
}
DoorInfoBuilder& DoorInfoBuilder::hiddenUser(std::uint8_t v) { return byteAt(DoorInfo::offHiddenUser, v); }
DoorInfoBuilder& DoorInfoBuilder::flagF1(std::uint8_t v) { return byteAt(DoorInfo::offFlagF1, v); }
DoorInfoBuilder& DoorInfoBuilder::flagS(std::uint8_t v) { return byteAt(DoorInfo::offFlagS, v); }
DoorInfoBuilder& DoorInfoBuilder::flagC(std::uint8_t v) { return byteAt(DoorInfo::offFlagC, v); }
DoorInfoBuilder& DoorInfoBuilder::statusBarOn(std::uint8_t v) { return byteAt(DoorInfo::offStatusBarOn, v); }
DoorInfoBuilder& DoorInfoBuilder::captureOn(std::uint8_t v) { return byteAt(DoorInfo::offCaptureOn, v); }
DoorInfoBuilder& DoorInfoBuilder::flagF2(std::uint8_t v) { return byteAt(DoorInfo::offFlagF2, v); }
DoorInfoBuilder& DoorInfoBuilder::highlightUser(std::uint8_t v) { return byteAt(DoorInfo::offHighlightUser, v); }
DoorInfoBuilder& DoorInfoBuilder::localMode(std::uint8_t v) { return byteAt(DoorInfo::offLocalMode, v); }
DoorInfoBuilder& DoorInfoBuilder::doorNodeNumber(std::uint8_t v) { return byteAt(DoorInfo::offDoorNodeNumber, v); }

DoorInfoBuilder& DoorInfoBuilder::byteAt(std::size_t offset, std::uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
}

void DoorInfoBuilder::write(const std::filesystem::path& path, std::size_t length) const {
    std::vector<std::uint8_t> out(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(length, bytes_.size())));
    if (length > out.size()) out.resize(length, 0x55);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace testkit
