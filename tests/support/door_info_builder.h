// Builds a raw 1453-byte door information record (TOLDOOR.<node>) from named
// fields. Texts may carry a raw length byte for hostile cases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class DoorInfoBuilder {
public:
    DoorInfoBuilder();

    DoorInfoBuilder& userName(std::string_view text, int lengthByte = -1);
    DoorInfoBuilder& userLocation(std::string_view text, int lengthByte = -1);
    DoorInfoBuilder& userPassword(std::string_view text, int lengthByte = -1);
    DoorInfoBuilder& conferenceAccess(std::string_view text, int lengthByte = -1);
    DoorInfoBuilder& graphicsMode(std::string_view text, int lengthByte = -1);
    DoorInfoBuilder& screenLines(std::uint8_t value);
    DoorInfoBuilder& securityLevel(std::uint8_t value);
    DoorInfoBuilder& uploadFiles(std::int32_t value);
    DoorInfoBuilder& downloadFiles(std::int32_t value);
    DoorInfoBuilder& uploadBytes(double value);
    DoorInfoBuilder& downloadBytes(double value);
    DoorInfoBuilder& secondsLeft(std::int32_t value);
    DoorInfoBuilder& stringTableNumber(std::uint8_t value);
    DoorInfoBuilder& hiddenUser(std::uint8_t value = 1);
    DoorInfoBuilder& flagF1(std::uint8_t value = 1);
    DoorInfoBuilder& flagS(std::uint8_t value = 1);
    DoorInfoBuilder& flagC(std::uint8_t value = 1);
    DoorInfoBuilder& statusBarOn(std::uint8_t value = 1);
    DoorInfoBuilder& captureOn(std::uint8_t value = 1);
    DoorInfoBuilder& flagF2(std::uint8_t value = 1);
    DoorInfoBuilder& highlightUser(std::uint8_t value = 1);
    DoorInfoBuilder& localMode(std::uint8_t value = 1);
    DoorInfoBuilder& doorNodeNumber(std::uint8_t value);
    // Any byte of the record, for garbage.
    DoorInfoBuilder& byteAt(std::size_t offset, std::uint8_t value);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Writes the record, cut to `length` bytes or padded with `length - 1453`
    // extra bytes when given.
    void write(const std::filesystem::path& path, std::size_t length = 1453) const;

private:
    DoorInfoBuilder& text(std::size_t offset, std::size_t room, std::string_view text, int lengthByte);
    std::vector<std::uint8_t> bytes_;
};

}  // namespace testkit
