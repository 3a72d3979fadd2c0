// Synchronet's user base, data/user/user.tab: one line per user, user n at
// line n (from 1), each line exactly 1000 bytes: the fields in their fixed
// order, each ended by a TAB, TABs to fill, and an LF as the 1000th byte.
// Numbers are text (counters in decimal, or hexadecimal after 0x, as the
// board itself reads them), the misc field in hexadecimal, the flag fields
// as letters A to Z.
//
// What is read, by field position in the line (0 is the user number):
//   1 alias (the name the lists show)   9 location
//   16 misc: bit 0 deleted, bit 6 inactive
//   32 logons   42 bytes uploaded   43 files uploaded
//   44 bytes downloaded   45 files downloaded
//   49 security level: 90 and over is a sysop
//   55 restrictions: G marks the shared guest account
// The alias and location are the bytes the board stores: CP437 as its
// terminal input writes them, or UTF-8 where the text is well-formed UTF-8
// with at least one character beyond ASCII (written by a UTF-8 terminal or
// the web side); a CP437 name of bytes beyond 7Fh that happen to form UTF-8
// is too rare in names to weigh against that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "boards/board_users.h"
#include "boards/record_walk.h"
#include "host/host.h"

namespace boards::synchronet {

constexpr std::size_t lineLength = 1000;  // with its LF
constexpr std::int64_t sysopLevel = 90;

// Field positions in a line.
enum Field : std::size_t {
    fieldNumber = 0,
    fieldAlias = 1,
    fieldName = 2,
    fieldLocation = 9,
    fieldMisc = 16,
    fieldLogons = 32,
    fieldUploadBytes = 42,
    fieldUploadFiles = 43,
    fieldDownloadBytes = 44,
    fieldDownloadFiles = 45,
    fieldLevel = 49,
    fieldRestrictions = 55,
    fieldCount = 68,  // as the board writes them today; older lines have fewer
};

constexpr std::uint32_t miscDeleted = 1u << 0;
constexpr std::uint32_t miscInactive = 1u << 6;

enum class Outcome : std::uint8_t {
    user,     // a user, in `user`
    deleted,  // a deleted user
    vacant,   // a line that holds no user (no alias)
    damaged,  // not a line of the layout: `why` says how
};

// Decodes one line of exactly lineLength bytes (any other length is
// damaged) as user `number`.
Outcome decodeLine(std::span<const std::uint8_t> line, std::int64_t number, User& user, std::string& why);

// A counter as the board reads it: decimal digits, 0x and hexadecimal, or a
// leading 0 and octal; reading stops at the first byte that is no digit, an
// empty text is 0, a figure beyond 63 bits is held at the largest.
std::int64_t counterValue(std::string_view text);
// How a text of the board is stored (see above).
Charset charsetOf(std::string_view text);

}  // namespace boards::synchronet

namespace boards {

// `limits` are the walk's (boards/record_walk.h); the tests give their own.
ReadFailure readSynchronetUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes,
                        const WalkLimits& limits);
ReadFailure readSynchronetUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes);

}  // namespace boards
