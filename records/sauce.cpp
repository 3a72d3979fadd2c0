#include "records/sauce.h"

#include <span>
#include <string_view>

#include "records/bytes.h"

namespace records {
namespace {

void putPadded(std::span<std::uint8_t> r, std::size_t off, std::size_t width, std::string_view text, char pad) {
    for (std::size_t i = 0; i < width; ++i) {
        r[off + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
    }
}

// The last `digits` decimal digits of `value`, with leading zeros.
void putDigits(std::span<std::uint8_t> r, std::size_t off, std::size_t digits, unsigned value) {
    for (std::size_t i = digits; i-- > 0;) {
        r[off + i] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::array<std::uint8_t, SauceRecord::recordSize> encodeSauceRecord(const SauceRecord& s) {
    std::array<std::uint8_t, SauceRecord::recordSize> bytes{};
    std::span<std::uint8_t> r(bytes);
    putPadded(r, SauceRecord::offId, 5, "SAUCE", ' ');
    putPadded(r, SauceRecord::offVersion, 2, "00", ' ');
    putPadded(r, SauceRecord::offTitle, SauceRecord::titleWidth, s.title, ' ');
    putPadded(r, SauceRecord::offAuthor, SauceRecord::authorWidth, s.author, ' ');
    putPadded(r, SauceRecord::offGroup, SauceRecord::groupWidth, s.group, ' ');
    putDigits(r, SauceRecord::offDate, 4, s.year);
    putDigits(r, SauceRecord::offDate + 4, 2, s.month);
    putDigits(r, SauceRecord::offDate + 6, 2, s.day);
    putU32(r, SauceRecord::offFileSize, s.fileSize);
    putU8(r, SauceRecord::offDataType, SauceRecord::dataTypeCharacter);
    putU8(r, SauceRecord::offFileType, SauceRecord::fileTypeAnsi);
    putU16(r, SauceRecord::offTInfo1, s.width);
    putU16(r, SauceRecord::offTInfo2, s.lines);
    putU16(r, SauceRecord::offTInfo3, 0);
    putU16(r, SauceRecord::offTInfo4, 0);
    putU8(r, SauceRecord::offComments, 0);
    putU8(r, SauceRecord::offTFlags, s.iceColours ? SauceRecord::flagIceColours : 0);
    // One byte is kept for the terminating zero.
    putPadded(r, SauceRecord::offTInfoS, SauceRecord::tInfoSWidth - 1, s.fontName, '\0');
    return bytes;
}

}  // namespace records
