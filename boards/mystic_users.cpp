#include "boards/mystic_users.h"

#include <algorithm>
#include <vector>

#include "codec/shown_name.h"
#include "files/read_only_file.h"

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

// Records read at a time, and the reads of a block the file may change
// under before the run gives up on it.
constexpr std::size_t blockRecords = 64;
constexpr int readsPerBlock = 8;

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

ReadFailure readUsers(host::Host& host, const std::string& hostPath, const UserSink& each) {
    ReadFailure failure;
    files::ReadOnlyFile file;
    if (host::FileError e = file.open(host, hostPath)) {
        failure.error = std::move(e);
        return failure;
    }
    // A file that does not end on a record is refused before any user is
    // passed; one cut while it is read is refused where the cut is met.
    if (file.size() % recordSize != 0) {
        failure.damage = codec::shownName(hostPath) + ": " + std::to_string(file.size()) + " bytes, not whole records of " +
                         std::to_string(recordSize) + ": cut short, or not a Mystic 1.10 users.dat";
        return failure;
    }
    std::vector<std::uint8_t> block(blockRecords * recordSize);
    std::uint64_t offset = 0;
    std::int64_t number = 1;
    for (;;) {
        std::size_t got = 0;
        bool steady = false;
        for (int attempt = 0; attempt < readsPerBlock && !steady; ++attempt) {
            const files::ReadOnlyFile::ChangeStamp before = file.changeStamp();
            host::FileError e = file.readAt(offset, block, got);
            if (e && e.number != host::errReadPastEnd) {
                failure.error = std::move(e);
                return failure;
            }
            steady = file.changeStamp() == before;
        }
        if (!steady) {
            failure.damage = codec::shownName(hostPath) + ": changed on every read of the records at byte " + std::to_string(offset) +
                             "; read it again when the board is quieter";
            return failure;
        }
        const std::size_t whole = got / recordSize;
        for (std::size_t i = 0; i < whole; ++i, ++number) {
            const Record record =
                decodeRecord(std::span<const std::uint8_t>(block).subspan(i * recordSize, recordSize), number);
            if (record.kind == Record::Kind::user) each(record.user);
        }
        if (got % recordSize != 0) {
            failure.damage = codec::shownName(hostPath) + ": ends " + std::to_string(got % recordSize) + " bytes into record " +
                             std::to_string(number) + " (" + std::to_string(recordSize) +
                             " bytes each): cut short, or not a Mystic 1.10 users.dat";
            return failure;
        }
        if (got < block.size()) return failure;
        offset += got;
    }
}

}  // namespace boards::mystic
