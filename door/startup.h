// The door kit's start-up: its checks, the whole start-up and the checks' file probe.
#pragma once

#include <memory>
#include <string_view>

#include "door/kit.h"

namespace door {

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
