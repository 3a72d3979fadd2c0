#include "support/mystic_user_builder.h"

#include <algorithm>

namespace testkit {
namespace {

// RecUser of Mystic 1.10's records.pas, field by field: the offset of each
// is the sum of the sizes before it (a String[n] takes n + 1 bytes, a
// LongInt 4, a SmallInt or SmallWord 2).
constexpr std::size_t permIdxAt = 0, flagsAt = 4, handleAt = 8, realNameAt = 8 + 31, passwordAt = realNameAt + 31,
                      addressAt = passwordAt + 16, cityAt = addressAt + 31;
// From the city on: ZipCode 10, HomePhone 16, DataPhone 16, Birthday 4,
// Gender 1, Email 61, OptionData 10 x 61, UserInfo 31, Theme 21, AF1 4, AF2 4.
constexpr std::size_t securityAt = cityAt + 26 + 10 + 16 + 16 + 4 + 1 + 61 + 610 + 31 + 21 + 4 + 4;
// Security 2, Expires 9, ExpiresTo 1, LastPWChange 9, StartMenu 21,
// Archive 5, four bytes of settings, PeerIP 21, PeerHost 51, FirstOn 4,
// LastOn 4.
constexpr std::size_t callsAt = securityAt + 2 + 9 + 1 + 9 + 21 + 5 + 4 + 21 + 51 + 4 + 4;
constexpr std::size_t callsTodayAt = callsAt + 4, dlsAt = callsTodayAt + 2, dlsTodayAt = dlsAt + 2,
                      dlkAt = dlsTodayAt + 2, dlkTodayAt = dlkAt + 4, ulsAt = dlkTodayAt + 4, ulkAt = ulsAt + 4,
                      postsAt = ulkAt + 4;
static_assert(securityAt == 921 && callsAt == 1052 && ulkAt == 1074);

}  // namespace

MysticUserBuilder::MysticUserBuilder() : record_(recordSize, 0) {}

MysticUserBuilder& MysticUserBuilder::text(std::size_t offset, std::size_t capacity, std::string_view value, int lengthByte) {
    value = value.substr(0, capacity);
    record_[offset] = static_cast<std::uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(value.size()));
    std::copy(value.begin(), value.end(), record_.begin() + static_cast<std::ptrdiff_t>(offset + 1));
    return *this;
}

MysticUserBuilder& MysticUserBuilder::word(std::size_t offset, std::uint16_t value) {
    record_[offset] = static_cast<std::uint8_t>(value);
    record_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return *this;
}

MysticUserBuilder& MysticUserBuilder::longword(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) record_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return *this;
}

MysticUserBuilder& MysticUserBuilder::permanentIndex(std::uint32_t v) { return longword(permIdxAt, v); }
MysticUserBuilder& MysticUserBuilder::flags(std::uint32_t v) { return longword(flagsAt, v); }
MysticUserBuilder& MysticUserBuilder::deleted() {
    record_[flagsAt] |= 0x04;
    return *this;
}
MysticUserBuilder& MysticUserBuilder::lockedOut() {
    record_[flagsAt] |= 0x01;
    return *this;
}
MysticUserBuilder& MysticUserBuilder::handle(std::string_view v, int l) { return text(handleAt, 30, v, l); }
MysticUserBuilder& MysticUserBuilder::realName(std::string_view v, int l) { return text(realNameAt, 30, v, l); }
MysticUserBuilder& MysticUserBuilder::city(std::string_view v, int l) { return text(cityAt, 25, v, l); }
MysticUserBuilder& MysticUserBuilder::security(std::int16_t v) { return word(securityAt, static_cast<std::uint16_t>(v)); }
MysticUserBuilder& MysticUserBuilder::calls(std::uint32_t v) { return longword(callsAt, v); }
MysticUserBuilder& MysticUserBuilder::callsToday(std::uint16_t v) { return word(callsTodayAt, v); }
MysticUserBuilder& MysticUserBuilder::downloads(std::uint16_t v) { return word(dlsAt, v); }
MysticUserBuilder& MysticUserBuilder::downloadsToday(std::uint16_t v) { return word(dlsTodayAt, v); }
MysticUserBuilder& MysticUserBuilder::downloadKb(std::uint32_t v) { return longword(dlkAt, v); }
MysticUserBuilder& MysticUserBuilder::downloadKbToday(std::uint32_t v) { return longword(dlkTodayAt, v); }
MysticUserBuilder& MysticUserBuilder::uploads(std::uint32_t v) { return longword(ulsAt, v); }
MysticUserBuilder& MysticUserBuilder::uploadKb(std::uint32_t v) { return longword(ulkAt, v); }
MysticUserBuilder& MysticUserBuilder::posts(std::uint32_t v) { return longword(postsAt, v); }
MysticUserBuilder& MysticUserBuilder::byteAt(std::size_t offset, std::uint8_t value) {
    record_.at(offset) = value;
    return *this;
}

std::vector<std::uint8_t> mysticUsersFile(std::initializer_list<MysticUserBuilder> users) {
    return mysticUsersFile(std::vector<MysticUserBuilder>(users));
}

std::vector<std::uint8_t> mysticUsersFile(const std::vector<MysticUserBuilder>& users) {
    std::vector<std::uint8_t> file;
    file.reserve(users.size() * MysticUserBuilder::recordSize);
    for (const MysticUserBuilder& user : users) file.insert(file.end(), user.bytes().begin(), user.bytes().end());
    return file;
}

}  // namespace testkit
