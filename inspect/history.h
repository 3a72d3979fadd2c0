// tallyrow-inspect --history FILE: the snapshots of a tallyrow-top history.
#pragma once

#include <string>

namespace inspect {

// One line per snapshot, oldest first (time, users, the five totals), then
// one with their number and the file's size; or with json one object per
// snapshot and line. Only reads. Returns the exit status: 0, or
// 1 when the history cannot be read (the reason on standard error).
int showHistory(const std::string& file, bool json);

}  // namespace inspect
