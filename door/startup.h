// The door kit's start-up: its checks, the whole start-up and the checks' file probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/kit.h"

namespace door {

// The start-up's checks, in their order: TOLVEN given, a node 1 to 225 as the
// first argument, CONFIG.<node> found in the home directory. Every program
// built on the kit makes them before it loads anything, and each says a
// failed one in its own way (the kit: its error screen).
enum class StartupCheck : std::uint8_t { passed, noHome, noNode, noConfig };
struct CheckedStartup {
    StartupCheck failed = StartupCheck::passed;
    std::int16_t node = 0;   // the node number when it is valid (also when TOLVEN is not set)
    std::string configPath;  // CONFIG.<node> as searched: the home and the argument as given
};
// Makes the checks; only the search for CONFIG.<node> reaches the host, and
// a search the host could not make stops the run (fileFound), the node
// already the run report's (process/run_report.h). `longestNode`, when not
// 0, is the longest node text a program takes.
CheckedStartup checkStartup(const host::Host& host, const Invocation& invocation, std::size_t longestNode = 0);

// The whole start-up: checks, then the door set-up. Returns the kit only on
// success; a failed check shows its error screen and ends the program with
// exit code 1.
std::unique_ptr<DoorKit> doorStartup(const Invocation& invocation, machine::Machine& pc, host::Host& host);
// The same on a fresh kit the caller made, which then holds whatever the
// start-up reached if it stops (in-process runs look at it afterwards).
void doorStartup(const Invocation& invocation, DoorKit& kit);

// True when a directory search for the path (search attribute 20h) finds an
// entry: ordinary, read-only and archive files, not directories. Wildcards
// match as in any directory search. Nothing is opened. A search the host
// could not make (an I/O error, no descriptor left, no memory) stops the run
// with its run-time error instead of passing for "not found".
bool fileFound(const host::Host& host, std::string_view path);

}  // namespace door
