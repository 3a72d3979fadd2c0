// What the board readers' tests compare: each user as one line of text, so
// a table of expected users reads as the list it is.
#pragma once

#include <string>
#include <vector>

#include "boards/board_users.h"

namespace boards_test {

// "#3 TOM | LOCAL | cp437 | ub=1 uf=2 calls=3 df=4 db=5 | sysop guest inactive"
inline std::string line(const boards::User& u) {
    std::string text = "#" + std::to_string(u.number) + " " + u.name + " | " + u.location + " | " +
                       (u.charset == boards::Charset::utf8 ? "utf8" : "cp437") + " | ub=" + std::to_string(u.upBytes) +
                       " uf=" + std::to_string(u.upFiles) + " calls=" + std::to_string(u.calls) +
                       " df=" + std::to_string(u.downFiles) + " db=" + std::to_string(u.downBytes) + " |";
    if (u.sysop) text += " sysop";
    if (u.guest) text += " guest";
    if (u.inactive) text += " inactive";
    return text;
}

struct Read {
    boards::ReadFailure failure;
    boards::ReadNotes notes;
    std::vector<std::string> users;
};

inline Read readAll(boards::Kind kind, const std::string& path) {
    host::Host host;
    Read r;
    r.failure = boards::readUsers(host, kind, path, [&](const boards::User& u) { r.users.push_back(line(u)); }, r.notes);
    return r;
}

}  // namespace boards_test
