// WWIV's user base, data/user.lst: records of 1024 bytes (the board's
// userrec), user n in record n; record 0 is no user. Every field is read
// from its offset, little-endian:
//   0    name, 31 bytes, NUL-ended (the handle the lists show)
//   116  city, 31 bytes      147  state, 3 bytes (the location: "city, state")
//   576  inact: bit 0 deleted, bit 1 inactive
//   584  sl, the security level: 255 is the sysop
//   714  uploaded, files (16 bits)   716  downloaded, files (16 bits)
//   720  logons (16 bits)
//   788  uk, kilobytes uploaded (32 bits)   792  dk, kilobytes downloaded
// Kilobytes become bytes times 1024, so byte figures are exact to a
// kilobyte only. WWIV keeps no guest flag in the record: no user is marked
// a guest. Texts are CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "boards/board_users.h"
#include "boards/record_walk.h"
#include "host/host.h"

namespace boards::wwiv {

constexpr std::size_t recordSize = 1024;

struct Offsets {
    static constexpr std::size_t name = 0;
    static constexpr std::size_t nameSize = 31;
    static constexpr std::size_t city = 116;
    static constexpr std::size_t citySize = 31;
    static constexpr std::size_t state = 147;
    static constexpr std::size_t stateSize = 3;
    static constexpr std::size_t inact = 576;
    static constexpr std::size_t sl = 584;
    static constexpr std::size_t uploaded = 714;
    static constexpr std::size_t downloaded = 716;
    static constexpr std::size_t logons = 720;
    static constexpr std::size_t uk = 788;
    static constexpr std::size_t dk = 792;
};

constexpr std::uint8_t inactDeleted = 0x01;
constexpr std::uint8_t inactInactive = 0x02;
constexpr std::uint8_t sysopSl = 255;

enum class Outcome : std::uint8_t { user, deleted, vacant, damaged };

// Decodes one record of exactly recordSize bytes as user `number`; record 0
// is vacant whatever it holds.
Outcome decodeRecord(std::span<const std::uint8_t> record, std::int64_t number, User& user, std::string& why);

}  // namespace boards::wwiv

namespace boards {

// `limits` are the walk's (boards/record_walk.h); the tests give their own.
ReadFailure readWwivUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes,
                        const WalkLimits& limits);
ReadFailure readWwivUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes);

}  // namespace boards
