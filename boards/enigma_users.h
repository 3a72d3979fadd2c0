// ENiGMA½'s user base, db/user.sqlite3: the `user` table (id, user_name)
// and the `user_property` rows (user_id, prop_name, prop_value) of its
// core/database.js, with the property names of core/user_property.js and
// the account statuses and sysop rule of core/user.js. Names and locations
// are UTF-8, as the board stores them.
//
// The board's user number is the user's id. The counters are properties
// kept as text (a number the board wrote as a real reads "12.0", as ENiGMA½
// itself reads it); the sysop is user 1, the board's root, or a member of
// its "sysops" group. ENiGMA½ removes a deleted account's rows, and keeps no
// guest account: an account whose status is not active is kept, inactive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boards/board_users.h"
#include "host/host.h"

namespace history {
class ReadOnlyDatabase;
}

namespace boards::enigma {

// The properties read, as the board names them.
namespace property {
constexpr std::string_view accountStatus = "account_status";
constexpr std::string_view location = "location";
constexpr std::string_view loginCount = "login_count";
constexpr std::string_view uploadCount = "ul_total_count";
constexpr std::string_view uploadBytes = "ul_total_bytes";
constexpr std::string_view downloadCount = "dl_total_count";
constexpr std::string_view downloadBytes = "dl_total_bytes";
}  // namespace property

// The values of the account statuses (User.AccountStatus).
constexpr std::int64_t statusDisabled = 0;
constexpr std::int64_t statusInactive = 1;
constexpr std::int64_t statusActive = 2;
constexpr std::int64_t statusLocked = 3;

constexpr std::int64_t rootUserId = 1;
constexpr std::string_view sysopGroup = "sysops";

// One user's properties as stored; absent (or NULL) is nullopt.
struct Properties {
    std::optional<std::string> accountStatus, location, loginCount, uploadCount, uploadBytes, downloadCount,
        downloadBytes;
    // Keeps the value of a property this reader uses; false for any other.
    bool take(std::string_view name, std::string_view value);
};

// A whole number written as text: decimal digits, and, as a number the
// board bound as a real is stored, a fraction and an exponent that leave it
// whole ("12", "12.0", "1.5e3"); nullopt for anything else, a negative
// number or one past 2^63 - 1.
std::optional<std::int64_t> decodeCount(std::string_view text);

struct Record {
    enum class Kind : std::uint8_t { user, noUser, damaged };
    Kind kind = Kind::noUser;
    User user;
    std::string damage;
};

// One user from its row and properties. Pure: no host call.
Record decodeUser(std::int64_t id, std::string_view name, const Properties& properties, bool inSysopGroup);

// The users of a database opened already (an image in memory for the tests
// and the fuzz target), in id order; a user whose row or counters are
// damaged is skipped and noted.
ReadFailure readUsers(history::ReadOnlyDatabase& database, const UserSink& each, ReadNotes& notes);

}  // namespace boards::enigma

namespace boards {

// Reads the user base at the host path, opened read-only under the link
// rule, in one read transaction: the list is the database as it stood when
// the read began, whatever the board writes meanwhile.
ReadFailure readEnigmaUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes);

}  // namespace boards
