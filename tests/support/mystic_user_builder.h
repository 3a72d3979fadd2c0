// Builds Mystic 1.10 users.dat records (RecUser, 1536 bytes) from named
// fields: all zeros except what the test sets. The offsets are written out
// here on their own, from the published layout, so a decoder that reads the
// wrong place is caught.
//
//   auto users = testkit::mysticUsersFile({
//       testkit::MysticUserBuilder().handle("SYSOP").security(255).uploadKb(40),
//       testkit::MysticUserBuilder().handle("TOM").deleted()});
//
// Text setters store the text (cut to the field's capacity) and its length;
// give `lengthByte` to store a different, possibly hostile, length byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace testkit {

class MysticUserBuilder {
public:
    static constexpr std::size_t recordSize = 1536;

    MysticUserBuilder();

    MysticUserBuilder& permanentIndex(std::uint32_t value);
    MysticUserBuilder& flags(std::uint32_t value);
    MysticUserBuilder& deleted();    // the UserDeleted bit
    MysticUserBuilder& lockedOut();  // the UserLockedOut bit
    MysticUserBuilder& handle(std::string_view text, int lengthByte = -1);
    MysticUserBuilder& realName(std::string_view text, int lengthByte = -1);
    MysticUserBuilder& city(std::string_view text, int lengthByte = -1);
    MysticUserBuilder& security(std::int16_t value);
    MysticUserBuilder& calls(std::uint32_t value);
    MysticUserBuilder& callsToday(std::uint16_t value);
    MysticUserBuilder& downloads(std::uint16_t value);
    MysticUserBuilder& downloadsToday(std::uint16_t value);
    MysticUserBuilder& downloadKb(std::uint32_t value);
    MysticUserBuilder& downloadKbToday(std::uint32_t value);
    MysticUserBuilder& uploads(std::uint32_t value);
    MysticUserBuilder& uploadKb(std::uint32_t value);
    MysticUserBuilder& posts(std::uint32_t value);
    // Any byte of the record, for fields no setter names.
    MysticUserBuilder& byteAt(std::size_t offset, std::uint8_t value);

    const std::vector<std::uint8_t>& bytes() const { return record_; }

private:
    MysticUserBuilder& text(std::size_t offset, std::size_t capacity, std::string_view text, int lengthByte);
    MysticUserBuilder& word(std::size_t offset, std::uint16_t value);
    MysticUserBuilder& longword(std::size_t offset, std::uint32_t value);
    std::vector<std::uint8_t> record_;
};

// The records one after the other, as users.dat holds them.
std::vector<std::uint8_t> mysticUsersFile(std::initializer_list<MysticUserBuilder> users);
std::vector<std::uint8_t> mysticUsersFile(const std::vector<MysticUserBuilder>& users);

}  // namespace testkit
