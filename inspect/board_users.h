// tallyrow-inspect --board KIND --users PATH: another board's user base as
// tallyrow-top reads it.
#pragma once

#include <string>

#include "boards/board_users.h"
#include "host/host.h"

namespace inspect {

// One line per user in the board's order (number, name, location, their
// charset, the five counters, the sysop, guest and inactive marks), or with
// json one object per user and line; then the count of users and what the
// read passed over: records skipped for damage (the first named) and parts
// read again because the board wrote them meanwhile. With check, only what
// was skipped or is damaged, and the count line. Only reads. Returns the
// exit status: 0; 1 when the user base cannot be read, is damaged, or (with
// check) a record was skipped; or when the output failed.
int showBoardUsers(host::Host& host, boards::Kind kind, const std::string& path, bool json, bool check);

}  // namespace inspect
