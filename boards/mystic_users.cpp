#include "boards/mystic_users.h"



namespace boards::mystic {
namespace {

std::uint32_t u32(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
           static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

std::uint16_t u16(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

// A Pascal string of `capacity`: false when its length byte says more.
bool pascalText(std::span<const std::uint8_t> r, std::size_t at, std::size_t capacity, std::string& out) {
    const std::size_t length = r[at];
    if (length > capacity) return false;
    out.assign(reinterpret_cast<const char*>(r.data() + at + 1), length);
    return true;
}

}  // namespace

Record decodeRecord(std::span<const std::uint8_t> bytes, std::int64_t number) {
    Record record;
    if (bytes.size() < recordSize) {
        record.kind = Record::Kind::damaged;
        record.damage = "a record of " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(recordSize);
        return record;
    }
    const std::uint32_t flags = u32(bytes, field::flags);
    if ((flags & flagDeleted) != 0) return record;
    User& user = record.user;
    std::string realName;
    if (!pascalText(bytes, field::handle, handleCapacity, user.name) ||
        !pascalText(bytes, field::realName, realNameCapacity, realName) ||
        !pascalText(bytes, field::city, cityCapacity, user.location)) {
        record.kind = Record::Kind::damaged;
        record.damage = "user " + std::to_string(number) + ": a text longer than its field";
        return record;
    }
    // A record never filled in (or blanked) has no handle: no user.
    if (user.name.empty()) return record;
    record.kind = Record::Kind::user;
    user.number = number;
    user.charset = Charset::cp437;
    // The counters are Pascal LongInts, read unsigned: one that passed 2^31
    // reads on as the board's own wrapped count would.
    user.upBytes = static_cast<std::int64_t>(u32(bytes, field::uploadKb)) * 1024;
    user.upFiles = u32(bytes, field::uploads);
    user.calls = u32(bytes, field::calls);
    user.downFiles = u16(bytes, field::downloads);
    user.downBytes = static_cast<std::int64_t>(u32(bytes, field::downloadKb)) * 1024;
    const auto security = static_cast<std::int16_t>(u16(bytes, field::security));
    user.sysop = security >= sysopSecurity;
    user.guest = false;  // Mystic keeps no guest account
    user.inactive = (flags & flagLockedOut) != 0;
    return record;
}

}  // namespace boards::mystic

namespace boards {

ReadFailure readMysticUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes) {
    return readMysticUsers(host, hostPath, each, notes, WalkLimits{});
}

ReadFailure readMysticUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes,
                            const WalkLimits& limits) {
    using namespace mystic;
    // The user number is the record's place from 1.
    return walkRecords(
        host, hostPath, recordSize, 0,
        [&](std::int64_t index, std::span<const std::uint8_t> bytes, bool) {
            const Record record = decodeRecord(bytes, index + 1);
            if (record.kind == Record::Kind::user) {
                each(record.user);
            } else if (record.kind == Record::Kind::damaged) {
                ++notes.skipped;
                if (notes.firstSkip.empty()) notes.firstSkip = record.damage;
            }
            return true;
        },
        notes, limits);
}

}  // namespace boards
