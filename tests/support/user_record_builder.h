// Builds USERS.DAT records from named fields: a raw 1000-byte record, all zeros
// except what the test sets. The offsets are written out here on their own, so
// a decoder that reads the wrong place is caught.
//
//   auto users = testkit::usersFile({
//       testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567),
//       testkit::UserRecordBuilder().name("TOM").upBytes(100)});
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

class UserRecordBuilder {
public:
    static constexpr std::size_t recordSize = 1000;

    UserRecordBuilder();

    UserRecordBuilder& name(std::string_view text, int lengthByte = -1);
    UserRecordBuilder& location(std::string_view text, int lengthByte = -1);
    UserRecordBuilder& calls(std::int32_t value);
    UserRecordBuilder& upBytes(std::int32_t value);
    UserRecordBuilder& upFiles(std::int32_t value);
    // The fields the chart carries with an entry but never shows.
    UserRecordBuilder& carried215(std::int32_t value);
    UserRecordBuilder& uploadFiles(std::int32_t value);
    UserRecordBuilder& downloadFiles(std::int32_t value);
    UserRecordBuilder& uploadBytes(double value);
    UserRecordBuilder& downloadBytes(double value);
    UserRecordBuilder& carried259(std::int32_t value);
    UserRecordBuilder& carried323(std::string_view text);
    UserRecordBuilder& carried332(std::string_view text);
    // Any byte of the record, for fields no setter names.
    UserRecordBuilder& byteAt(std::size_t offset, std::uint8_t value);

    const std::vector<std::uint8_t>& bytes() const { return record_; }

private:
    UserRecordBuilder& text(std::size_t offset, std::size_t capacity, std::string_view text, int lengthByte);
    UserRecordBuilder& int32(std::size_t offset, std::int32_t value);
    UserRecordBuilder& real(std::size_t offset, double value);
    std::vector<std::uint8_t> record_;
};

// The records one after the other, as USERS.DAT holds them.
std::vector<std::uint8_t> usersFile(std::initializer_list<UserRecordBuilder> users);
std::vector<std::uint8_t> usersFile(const std::vector<UserRecordBuilder>& users);

}  // namespace testkit
