// Mystic's user base, data/users.dat: one fixed record per user, in the
// layout of the RecUser record Mystic 1.10 publishes in its records.pas
// (the layout it has kept since 1.10 A11, through 1.10 A38): 1536 bytes,
// little-endian, Pascal strings of a length byte and their capacity.
//
// The board's user number is the record's place in the file, from 1 (what
// Mystic's user editor shows); a record that is deleted, or that holds no
// handle, is no user. Kilobyte counters are read as kilobytes times 1024.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "boards/board_users.h"
#include "boards/record_walk.h"
#include "host/host.h"

namespace boards::mystic {

constexpr std::size_t recordSize = 1536;

// The fields read, by offset into the record.
namespace field {
constexpr std::size_t permanentIndex = 0;  // LongInt: Mystic's permanent user number
constexpr std::size_t flags = 4;           // LongInt: the flag bits below
constexpr std::size_t handle = 8;          // String[30]
constexpr std::size_t realName = 39;       // String[30]
constexpr std::size_t city = 117;          // String[25]
constexpr std::size_t security = 921;      // SmallInt: the security level
constexpr std::size_t calls = 1052;        // LongInt
constexpr std::size_t downloads = 1058;    // SmallWord: files downloaded
constexpr std::size_t downloadKb = 1062;   // LongInt: kilobytes downloaded
constexpr std::size_t uploads = 1070;      // LongInt: files uploaded
constexpr std::size_t uploadKb = 1074;     // LongInt: kilobytes uploaded
}  // namespace field

constexpr std::size_t handleCapacity = 30;
constexpr std::size_t realNameCapacity = 30;
constexpr std::size_t cityCapacity = 25;

// The flag bits of a record.
constexpr std::uint32_t flagLockedOut = 0x01;
constexpr std::uint32_t flagDeleted = 0x04;

// The level Mystic's sysop holds (its default sysop access is s255).
constexpr int sysopSecurity = 255;

// What one record holds.
struct Record {
    enum class Kind : std::uint8_t { user, noUser, damaged };
    Kind kind = Kind::noUser;
    User user;           // for a user
    std::string damage;  // for a damaged record: what is wrong
};

// Decodes one record's bytes (recordSize of them; fewer is damage) as user
// `number`. Pure: no host call, any bytes accepted.
Record decodeRecord(std::span<const std::uint8_t> bytes, std::int64_t number);

}  // namespace boards::mystic

namespace boards {

// Reads the file record by record through the host's file services, opened
// for reading only, by the walk of boards/record_walk.h (every record passed
// whole, a block read again when the board wrote it meanwhile); a damaged
// record is skipped and noted. `limits` are the walk's; the tests give their
// own.
ReadFailure readMysticUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes,
                            const WalkLimits& limits);
ReadFailure readMysticUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes);

}  // namespace boards
