#include "support/user_record_builder.h"

#include <algorithm>

#include "records/bytes.h"

namespace testkit {

UserRecordBuilder::UserRecordBuilder() : record_(recordSize, 0) {}

UserRecordBuilder& UserRecordBuilder::text(std::size_t offset, std::size_t capacity, std::string_view value,
                                           int lengthByte) {
    records::putText(record_, offset, value.substr(0, capacity), lengthByte);
    return *this;
}

UserRecordBuilder& UserRecordBuilder::int32(std::size_t offset, std::int32_t value) {
    records::putI32(record_, offset, value);
    return *this;
}

UserRecordBuilder& UserRecordBuilder::real(std::size_t offset, double value) {
    records::putDouble(record_, offset, value);
    return *this;
}

UserRecordBuilder& UserRecordBuilder::name(std::string_view v, int l) { return text(0, 30, v, l); }
UserRecordBuilder& UserRecordBuilder::location(std::string_view v, int l) { return text(31, 30, v, l); }
UserRecordBuilder& UserRecordBuilder::calls(std::int32_t v) { return int32(219, v); }
UserRecordBuilder& UserRecordBuilder::upBytes(std::int32_t v) { return int32(275, v); }
UserRecordBuilder& UserRecordBuilder::upFiles(std::int32_t v) { return int32(279, v); }
UserRecordBuilder& UserRecordBuilder::carried215(std::int32_t v) { return int32(215, v); }
UserRecordBuilder& UserRecordBuilder::uploadFiles(std::int32_t v) { return int32(227, v); }
UserRecordBuilder& UserRecordBuilder::downloadFiles(std::int32_t v) { return int32(231, v); }
UserRecordBuilder& UserRecordBuilder::uploadBytes(double v) { return real(235, v); }
UserRecordBuilder& UserRecordBuilder::downloadBytes(double v) { return real(243, v); }
UserRecordBuilder& UserRecordBuilder::carried259(std::int32_t v) { return int32(259, v); }
UserRecordBuilder& UserRecordBuilder::carried323(std::string_view v) { return text(323, 8, v, -1); }
UserRecordBuilder& UserRecordBuilder::carried332(std::string_view v) { return text(332, 8, v, -1); }

UserRecordBuilder& UserRecordBuilder::byteAt(std::size_t offset, std::uint8_t value) {
    record_.at(offset) = value;
    return *this;
}

std::vector<std::uint8_t> usersFile(const std::vector<UserRecordBuilder>& users) {
    std::vector<std::uint8_t> file;
    file.reserve(users.size() * UserRecordBuilder::recordSize);
    for (const auto& u : users) file.insert(file.end(), u.bytes().begin(), u.bytes().end());
    return file;
}

std::vector<std::uint8_t> usersFile(std::initializer_list<UserRecordBuilder> users) {
    return usersFile(std::vector<UserRecordBuilder>(users));
}

}  // namespace testkit
