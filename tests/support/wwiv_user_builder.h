// Builds records of WWIV's user.lst from named fields: 1024 bytes, all zeros
// but what the test sets. The offsets are written out here on their own, so
// a reader that reads the wrong place is caught.
//
//   auto file = testkit::wwivUserFile({
//       testkit::WwivUserBuilder().name("SYSOP").sl(255).uk(100)});
// (record 0, which is no user, comes first in the file, all zeros.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class WwivUserBuilder {
public:
    static constexpr std::size_t recordSize = 1024;

    WwivUserBuilder();
    // Texts are stored as given, then a NUL while the field has room; give
    // a text as long as the field for a hostile one with no NUL.
    WwivUserBuilder& name(std::string_view text) { return putText(0, 31, text); }
    WwivUserBuilder& city(std::string_view text) { return putText(116, 31, text); }
    WwivUserBuilder& state(std::string_view text) { return putText(147, 3, text); }
    WwivUserBuilder& inact(std::uint8_t flags) { return byteAt(576, flags); }
    WwivUserBuilder& deleted() { return byteAt(576, static_cast<std::uint8_t>(record_[576] | 0x01)); }
    WwivUserBuilder& inactive() { return byteAt(576, static_cast<std::uint8_t>(record_[576] | 0x02)); }
    WwivUserBuilder& sl(std::uint8_t level) { return byteAt(584, level); }
    WwivUserBuilder& uploaded(std::uint16_t files) { return u16(714, files); }
    WwivUserBuilder& downloaded(std::uint16_t files) { return u16(716, files); }
    WwivUserBuilder& logons(std::uint16_t n) { return u16(720, n); }
    WwivUserBuilder& uk(std::uint32_t kilobytes) { return u32(788, kilobytes); }
    WwivUserBuilder& dk(std::uint32_t kilobytes) { return u32(792, kilobytes); }
    WwivUserBuilder& byteAt(std::size_t offset, std::uint8_t value);

    const std::vector<std::uint8_t>& bytes() const { return record_; }

private:
    WwivUserBuilder& putText(std::size_t offset, std::size_t size, std::string_view text);
    WwivUserBuilder& u16(std::size_t offset, std::uint16_t value);
    WwivUserBuilder& u32(std::size_t offset, std::uint32_t value);
    std::vector<std::uint8_t> record_;
};

// Record 0 (zeros), then the users as records 1, 2, ...
std::string wwivUserFile(const std::vector<WwivUserBuilder>& users);

}  // namespace testkit
