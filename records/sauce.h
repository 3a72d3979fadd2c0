// The SAUCE 00 record: 128 bytes at the very end of an ANSI art file, after
// the data and its end-of-file mark 1Ah, telling art viewers and BBS software
// the picture's size and how to show it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace records {

struct SauceRecord {
    static constexpr std::size_t recordSize = 128;

    // Field offsets and widths in the record.
    static constexpr std::size_t offId = 0;  // "SAUCE", 5 bytes
    static constexpr std::size_t offVersion = 5;  // "00", 2 bytes
    static constexpr std::size_t offTitle = 7;
    static constexpr std::size_t titleWidth = 35;
    static constexpr std::size_t offAuthor = 42;
    static constexpr std::size_t authorWidth = 20;
    static constexpr std::size_t offGroup = 62;
    static constexpr std::size_t groupWidth = 20;
    static constexpr std::size_t offDate = 82;  // CCYYMMDD, 8 bytes
    static constexpr std::size_t offFileSize = 90;
    static constexpr std::size_t offDataType = 94;
    static constexpr std::size_t offFileType = 95;
    static constexpr std::size_t offTInfo1 = 96;
    static constexpr std::size_t offTInfo2 = 98;
    static constexpr std::size_t offTInfo3 = 100;
    static constexpr std::size_t offTInfo4 = 102;
    static constexpr std::size_t offComments = 104;
    static constexpr std::size_t offTFlags = 105;
    static constexpr std::size_t offTInfoS = 106;
    static constexpr std::size_t tInfoSWidth = 22;

    static constexpr std::uint8_t dataTypeCharacter = 1;
    static constexpr std::uint8_t fileTypeAnsi = 1;
    static constexpr std::uint8_t flagIceColours = 0x01;

    // Texts in code page 437; longer ones are cut, shorter ones blank padded.
    std::string title, author, group;
    unsigned year = 0, month = 0, day = 0;
    std::uint32_t fileSize = 0;  // bytes of data before the 1Ah mark
    std::uint16_t width = 0;     // TInfo1: characters per line
    std::uint16_t lines = 0;     // TInfo2: number of lines
    bool iceColours = false;     // TFlags bit 0: backgrounds 8-F instead of blink
    std::string fontName;        // TInfoS, zero terminated; "" leaves it all zero
};

// The record of an ANSi character file (data type 1, file type 1), no comment
// block. The date is written as CCYYMMDD, each part cut to its digits' room.
std::array<std::uint8_t, SauceRecord::recordSize> encodeSauceRecord(const SauceRecord& record);

// The SAUCE 00 record that ends `file` (its last 128 bytes begin with
// "SAUCE00"), or none. Title, author and group come back as the record holds
// them, trailing blanks and zeros removed; the date's parts, the sizes and
// the flags as read.
std::optional<SauceRecord> findSauceRecord(std::string_view file);

}  // namespace records
