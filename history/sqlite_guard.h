// The guard on SQLite's own opens, shared by the databases this program
// opens: SQLite makes its file calls itself, so the open it makes of a
// database checked beforehand (the link rule, a regular file, its device
// and inode) is caught and held to that file, and its journal, -wal and
// -shm files to the link rule. One guard per process; the history
// (history_file.cpp, where it lives) and the read-only databases of other
// boards' user bases (read_only_database.cpp) register with it.
#pragma once

#include <sys/types.h>

#include <string>

namespace history::guard {

// Holds SQLite's opens of `path` (absolute, its last component no link: the
// name SQLite gives it) to the file of `device` and `inode`, and installs
// the guard in SQLite's default file system on the first call.
void watch(const std::string& path, dev_t device, ino_t inode, uid_t owner);
// Ends the hold; safe for a path not held.
void unwatch(const std::string& path);
// Why the guard last refused an open ("" when it refused none since), and
// forgets it.
std::string takeRefusal();

}  // namespace history::guard
