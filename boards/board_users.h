// The user bases of the boards a top list is made for, read as one stream of
// users: each board's own file, decoded from its published layout, giving the
// five counters the history keeps and the flags a list may hide users by.
// A user base is only read, never opened for writing; a damaged record is
// skipped or a clear error, never a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_error.h"

namespace boards {

// The board whose user base is read: tolven is the chart's own tree (read by
// the chart's reader, not here).
enum class Kind : std::uint8_t { tolven, synchronet, wwiv, mystic, enigma };

// "tolven", "synchronet", "wwiv", "mystic", "enigma" and back.
std::string_view kindName(Kind kind);
std::optional<Kind> kindNamed(std::string_view name);
// Every kind's name, as a message lists them: "tolven, synchronet, wwiv,
// mystic or enigma".
std::string kindNameList();

// How the board stores the text of a name or location.
enum class Charset : std::uint8_t { cp437, utf8 };

// One user as the board keeps it.
struct User {
    std::int64_t number = 0;  // the board's user number: with the name, the user's identity in the history
    std::string name;         // the handle's bytes as the board stores them
    std::string location;     // the location's bytes, "" where the board keeps none
    Charset charset = Charset::cp437;
    // The five counters, 0 or more; in bytes even where the board keeps
    // kilobytes (then multiplied by 1024).
    std::int64_t upBytes = 0;
    std::int64_t upFiles = 0;
    std::int64_t calls = 0;
    std::int64_t downFiles = 0;
    std::int64_t downBytes = 0;
    bool sysop = false;     // the board's sysop level or flag
    bool guest = false;     // the board's guest account
    bool inactive = false;  // kept but not in use (not deleted)
};

// What a board's user base says about its figures.
struct Traits {
    bool kilobytes = false;  // byte counters are kept in kilobytes: exact to 1024 only
    Charset charset = Charset::cp437;
};
Traits traitsOf(Kind kind);

// Why a user base could not be read: the host's failure, or damage found in
// the file (`damage` then says what and where, the error is 0).
struct ReadFailure {
    host::FileError error;
    std::string damage;

    explicit operator bool() const { return static_cast<bool>(error) || !damage.empty(); }
};

// Called once per user in the board's own order of user numbers, ascending;
// deleted users and records that are no user are never passed.
using UserSink = std::function<void(const User&)>;

// Reads the user base of a board other than tolven at `hostPath` (a host
// path: the file itself, e.g. data/user/user.tab, data/user.lst,
// data/users.dat, db/user.sqlite3), through the host's file services.
ReadFailure readUsers(host::Host& host, Kind kind, const std::string& hostPath, const UserSink& each);

// What a read passed over without failing: records that are no user for
// damage (a line out of shape, a last record cut short), and how many times
// part of the file was read again because the board wrote it meanwhile.
struct ReadNotes {
    std::int64_t skipped = 0;
    std::string firstSkip;  // the first skipped record and why, "" when none
    std::int64_t rereads = 0;
};
ReadFailure readUsers(host::Host& host, Kind kind, const std::string& hostPath, const UserSink& each, ReadNotes& notes);

}  // namespace boards
