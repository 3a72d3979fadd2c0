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

std::string paddedText(std::string_view r, std::size_t off, std::size_t width) {
    std::string text(r.substr(off, width));
    const auto last = text.find_last_not_of(std::string_view(" \0", 2));
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

unsigned digitsAt(std::string_view r, std::size_t off, std::size_t digits) {
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = r[off + i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

}  // namespace

std::optional<SauceRecord> findSauceRecord(std::string_view file) {
    if (file.size() < SauceRecord::recordSize) return std::nullopt;
    const std::string_view r = file.substr(file.size() - SauceRecord::recordSize);
    if (r.substr(0, 7) != "SAUCE00") return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(r.data());
    const std::span<const std::uint8_t> b(bytes, r.size());
    SauceRecord s;
    s.title = paddedText(r, SauceRecord::offTitle, SauceRecord::titleWidth);
    s.author = paddedText(r, SauceRecord::offAuthor, SauceRecord::authorWidth);
    s.group = paddedText(r, SauceRecord::offGroup, SauceRecord::groupWidth);
    s.year = digitsAt(r, SauceRecord::offDate, 4);
    s.month = digitsAt(r, SauceRecord::offDate + 4, 2);
    s.day = digitsAt(r, SauceRecord::offDate + 6, 2);
    s.fileSize = u32At(b, SauceRecord::offFileSize);
    s.width = u16At(b, SauceRecord::offTInfo1);
    s.lines = u16At(b, SauceRecord::offTInfo2);
    s.iceColours = (u8At(b, SauceRecord::offTFlags) & SauceRecord::flagIceColours) != 0;
    const std::string font(r.substr(SauceRecord::offTInfoS, SauceRecord::tInfoSWidth));
    s.fontName = font.substr(0, font.find('\0'));
    return s;
}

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
