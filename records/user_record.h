// One record of the user base USERS.DAT: 1000 bytes, no file header. Only the
// fields the chart reads or carries are declared; the other bytes belong to
// the BBS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "records/bytes.h"
#include "records/counted_string.h"
#include "records/field.h"

namespace records {

// Every declared field of a user record, decoded.
struct UserFields {
    static constexpr std::size_t recordSize = 1000;

    CountedString<30> userName;      // "Name/Handle"
    CountedString<30> userLocation;  // "Home/Group"
    std::int32_t calls = 0;
    std::int32_t upBytes = 0;        // the ranking key
    std::int32_t upFiles = 0;
    // Carried only: the ranking moves these with their record, as the kit's
    // table entry holds them, but nothing shows or compares them. Four have
    // the kind and offset of the door information record's lifetime figures
    // and are named after them; the meaning of the others is the BBS's.
    std::int32_t carried215 = 0;
    std::int32_t uploadFiles = 0;
    std::int32_t downloadFiles = 0;
    double uploadBytes = 0.0;
    double downloadBytes = 0.0;
    std::int32_t carried259 = 0;
    CountedString<8> carried323;
    CountedString<8> carried332;

    template <class Self, class Visit>
    static constexpr void visitFields(Self& u, Visit&& field) {
        field(FieldRow{"userName", 0}, u.userName);
        field(FieldRow{"userLocation", 31}, u.userLocation);
        field(FieldRow{"carried215", 215}, u.carried215);
        field(FieldRow{"calls", 219}, u.calls);
        field(FieldRow{"uploadFiles", 227}, u.uploadFiles);
        field(FieldRow{"downloadFiles", 231}, u.downloadFiles);
        field(FieldRow{"uploadBytes", 235}, u.uploadBytes);
        field(FieldRow{"downloadBytes", 243}, u.downloadBytes);
        field(FieldRow{"carried259", 259}, u.carried259);
        field(FieldRow{"upBytes", 275}, u.upBytes);
        field(FieldRow{"upFiles", 279}, u.upFiles);
        field(FieldRow{"carried323", 323}, u.carried323);
        field(FieldRow{"carried332", 332}, u.carried332);
    }
};

namespace detail {
consteval std::size_t userOffset(std::string_view name) { return fieldNamed<UserFields>(name).offset; }
}  // namespace detail

// A user record looked at in place, in the read buffer: the ranking reads
// only upBytes for most records and decodes the rest only for a record that
// enters its table.
class UserRecord {
public:
    static constexpr std::size_t recordSize = UserFields::recordSize;

    // `bytes` must hold a whole record and outlive this view.
    explicit UserRecord(std::span<const std::uint8_t> bytes) : bytes_(bytes.first(recordSize)) {}

    CountedString<30> userName() const { return textAt<30>(bytes_, detail::userOffset("userName")); }
    CountedString<30> userLocation() const { return textAt<30>(bytes_, detail::userOffset("userLocation")); }
    std::int32_t calls() const { return i32At(bytes_, detail::userOffset("calls")); }
    std::int32_t upBytes() const { return i32At(bytes_, detail::userOffset("upBytes")); }
    std::int32_t upFiles() const { return i32At(bytes_, detail::userOffset("upFiles")); }
    // Every declared field.
    UserFields fields() const { return decodeRecord<UserFields>(bytes_); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace records
