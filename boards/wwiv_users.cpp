#include "boards/wwiv_users.h"

#include "boards/record_walk.h"

namespace boards::wwiv {
namespace {

std::uint16_t u16At(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}

std::uint32_t u32At(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::uint32_t>(r[at]) | (static_cast<std::uint32_t>(r[at + 1]) << 8) |
           (static_cast<std::uint32_t>(r[at + 2]) << 16) | (static_cast<std::uint32_t>(r[at + 3]) << 24);
}

// A NUL-ended text of a field of `size` bytes; one with no NUL (a damaged or
// hostile record) is cut to the text the field can hold, size - 1 bytes.
std::string textAt(std::span<const std::uint8_t> r, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (r[at + i] == 0) break;
        text.push_back(static_cast<char>(r[at + i]));
    }
    return text;
}

}  // namespace

Outcome decodeRecord(std::span<const std::uint8_t> record, std::int64_t number, User& user, std::string& why) {
    user = User{};
    why.clear();
    if (record.size() != recordSize) {
        why = "a record of " + std::to_string(record.size()) + " bytes, not " + std::to_string(recordSize);
        return Outcome::damaged;
    }
    if (number == 0) return Outcome::vacant;
    const std::uint8_t inact = record[Offsets::inact];
    if (inact & inactDeleted) return Outcome::deleted;
    user.name = textAt(record, Offsets::name, Offsets::nameSize);
    if (user.name.empty()) return Outcome::vacant;
    user.number = number;
    user.location = textAt(record, Offsets::city, Offsets::citySize);
    const std::string state = textAt(record, Offsets::state, Offsets::stateSize);
    if (!state.empty()) user.location += user.location.empty() ? state : ", " + state;
    user.charset = Charset::cp437;
    user.upFiles = u16At(record, Offsets::uploaded);
    user.downFiles = u16At(record, Offsets::downloaded);
    user.calls = u16At(record, Offsets::logons);
    user.upBytes = static_cast<std::int64_t>(u32At(record, Offsets::uk)) * 1024;
    user.downBytes = static_cast<std::int64_t>(u32At(record, Offsets::dk)) * 1024;
    user.sysop = record[Offsets::sl] == sysopSl;
    user.inactive = (inact & inactInactive) != 0;
    return Outcome::user;
}

}  // namespace boards::wwiv

namespace boards {

ReadFailure readWwivUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes) {
    return readWwivUsers(host, hostPath, each, notes, WalkLimits{});
}

ReadFailure readWwivUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes,
                        const WalkLimits& limits) {
    using namespace wwiv;
    User user;
    std::string why;
    // Record 0 is no user: the walk starts at record 1.
    return walkRecords(
        host, hostPath, recordSize, 1,
        [&](std::int64_t number, std::span<const std::uint8_t> record, bool) {
            if (decodeRecord(record, number, user, why) == Outcome::user) each(user);
            return true;
        },
        notes, limits);
}

}  // namespace boards
