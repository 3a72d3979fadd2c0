/*
 * Fills a door information record with chosen values for tests. The setters change the bytes at
 * once and return the builder for chaining. The result can be handed to a decoder through bytes()
 * or stored with write(), which sizes a copy and leaves the record as it was.
 */
#include "support/door_info_builder.h"

#include <algorithm>
#include <fstream>

#include "records/bytes.h"

namespace testkit {

// The offsets are written out here on their own, so a decoder that reads the
// wrong place is caught.
DoorInfoBuilder::DoorInfoBuilder() : bytes_(1453, 0) {}

// `room` counts the length byte as well, so the text gets room - 1 characters. userName has room
// 31 at offset 0: the length is at 0, the characters are at 1 to 30, and userLocation starts at
// 31. A lengthByte above that limit changes the stored length, not the number of characters.
DoorInfoBuilder& DoorInfoBuilder::text(std::size_t offset, std::size_t room, std::string_view value,
                                       int lengthByte) {
    value = value.substr(0, room - 1);  // the characters stay inside the field
    records::putText(bytes_, offset, value, lengthByte);
    return *this;
}

DoorInfoBuilder& DoorInfoBuilder::userName(std::string_view t, int l) { return text(0, 31, t, l); }
DoorInfoBuilder& DoorInfoBuilder::userLocation(std::string_view t, int l) {
    return text(31, 93, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::userPassword(std::string_view t, int l) {
    return text(124, 78, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::conferenceAccess(std::string_view t, int l) {
    return text(202, 8, t, l);
}
// Room 4 means three characters, just enough for "ANS".
DoorInfoBuilder& DoorInfoBuilder::graphicsMode(std::string_view t, int l) {
    return text(761, 4, t, l);
}
DoorInfoBuilder& DoorInfoBuilder::screenLines(std::uint8_t v) { return byteAt(210, v); }
DoorInfoBuilder& DoorInfoBuilder::securityLevel(std::uint8_t v) { return byteAt(214, v); }
// The two file counts take four bytes each, from 227 and 231, and the two byte amounts eight each,
// from 235 and 243. The fields touch, so a wrong width would spoil the next one.
DoorInfoBuilder& DoorInfoBuilder::uploadFiles(std::int32_t v) {
    records::putI32(bytes_, 227, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::downloadFiles(std::int32_t v) {
    records::putI32(bytes_, 231, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::uploadBytes(double v) {
    records::putDouble(bytes_, 235, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::downloadBytes(double v) {
    records::putDouble(bytes_, 243, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::secondsLeft(std::int32_t v) {
    records::putI32(bytes_, 368, v);
    return *this;
}
DoorInfoBuilder& DoorInfoBuilder::stringTableNumber(std::uint8_t v) {
    return byteAt(400, v);
}
// The byte is stored as given, not reduced to 0 or 1, so a test can try other values for true.
DoorInfoBuilder& DoorInfoBuilder::hiddenUser(std::uint8_t v) { return byteAt(403, v); }
DoorInfoBuilder& DoorInfoBuilder::flagF1(std::uint8_t v) { return byteAt(506, v); }
DoorInfoBuilder& DoorInfoBuilder::flagS(std::uint8_t v) { return byteAt(754, v); }
DoorInfoBuilder& DoorInfoBuilder::flagC(std::uint8_t v) { return byteAt(755, v); }
DoorInfoBuilder& DoorInfoBuilder::statusBarOn(std::uint8_t v) { return byteAt(756, v); }
DoorInfoBuilder& DoorInfoBuilder::captureOn(std::uint8_t v) { return byteAt(757, v); }
DoorInfoBuilder& DoorInfoBuilder::flagF2(std::uint8_t v) { return byteAt(758, v); }
DoorInfoBuilder& DoorInfoBuilder::highlightUser(std::uint8_t v) { return byteAt(760, v); }
DoorInfoBuilder& DoorInfoBuilder::localMode(std::uint8_t v) { return byteAt(765, v); }
DoorInfoBuilder& DoorInfoBuilder::doorNodeNumber(std::uint8_t v) { return byteAt(1118, v); }

DoorInfoBuilder& DoorInfoBuilder::byteAt(std::size_t offset, std::uint8_t value) {
    // at() throws for offsets from 1453 on instead of writing past the record.
    bytes_.at(offset) = value;
    return *this;
}

void DoorInfoBuilder::write(const std::filesystem::path& path, std::size_t length) const {
    // The smaller of the two lengths keeps the copy inside the record: length 100 copies 100
    // bytes, and length 1460 copies 1453 and leaves 7 to be filled below.
    std::vector<std::uint8_t> out(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(length, bytes_.size())));
    if (length > out.size()) out.resize(length, 0x55);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace testkit
