// Builds a node's CONFIG.<node> file from named fields: a raw 10000-byte record,
// all zeros except what the test sets. The offsets are written out here on
// their own, so a decoder that reads the wrong place is caught.
//
//   testkit::BbsConfigBuilder().dataPath("C:\\BBS\\DATA").comDriver(2)
//       .comPort(1).comBaudRate(38400).writeTo(dir / "CONFIG.1");
//
// Text setters store the text (cut to the field's capacity) and its length;
// give `lengthByte` to store a different, possibly hostile, length byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace testkit {

class BbsConfigBuilder {
public:
    static constexpr std::size_t recordSize = 10000;

    BbsConfigBuilder();

    BbsConfigBuilder& stringTablePath(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& dataPath(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& capturePath(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& comIrq(std::uint8_t value);
    BbsConfigBuilder& comVector(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& comBaseAddress(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& comDriver(std::uint8_t value);  // 1 FOSSIL, 2 UART
    BbsConfigBuilder& comPort(std::uint8_t value);
    BbsConfigBuilder& comBaudRate(std::int32_t value);
    BbsConfigBuilder& comParity(char value);
    BbsConfigBuilder& comDataBits(std::uint8_t value);
    BbsConfigBuilder& comStopBits(std::uint8_t value);
    BbsConfigBuilder& systemPassword1(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& systemPassword2(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& newUserPassword(std::string_view text, int lengthByte = -1);
    BbsConfigBuilder& vipPassword(std::string_view text, int lengthByte = -1);
    // Boolean bytes take the raw byte: any value but 0 is true.
    BbsConfigBuilder& useSxDoor(std::uint8_t value);
    BbsConfigBuilder& statusForeground(std::uint8_t value);
    BbsConfigBuilder& statusBackground(std::uint8_t value);
    BbsConfigBuilder& statusHighlight(std::uint8_t value);
    BbsConfigBuilder& use25Lines(std::uint8_t value);
    BbsConfigBuilder& tallScreenOption(std::uint8_t value);

    // Any byte of the file, for fields no setter names.
    BbsConfigBuilder& byteAt(std::size_t offset, std::uint8_t value);
    // Length of the written file: shorter than a record, or longer (the bytes
    // after the first record are filled with 0xEE).
    BbsConfigBuilder& fileSize(std::size_t bytes);

    std::vector<std::uint8_t> bytes() const;
    std::filesystem::path writeTo(const std::filesystem::path& file) const;

private:
    BbsConfigBuilder& text(std::size_t offset, std::size_t capacity, std::string_view text, int lengthByte);
    std::vector<std::uint8_t> record_;
    std::size_t fileSize_ = recordSize;
};

}  // namespace testkit
