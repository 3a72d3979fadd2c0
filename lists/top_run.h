// The tallyrow-top run: the node's user base ranked by one counter, over its
// lifetime or a period of the history, written as a display file or JSON.
#pragma once

#include <cstdint>

#include "door/kit.h"
#include "history/history_file.h"
#include "process/settings.h"
#include "lists/options.h"
#include "lists/top_list.h"

namespace lists {

// Exit statuses besides the run-time errors the chart's readers stop with.
enum ExitStatus : int {
    exitStartup = 1,      // no TOLVEN, no node 1 to 225, no CONFIG.<node>
    exitUsage = 64,       // wrong command line
    exitNoBaseline = 65,  // --period without --record: no snapshot that old in the history
    exitHistory = 74,     // the history cannot be used (not one, damaged, newer, read-only, I/O)
    exitBusy = 75,        // another run held the history past the wait
    exitNoMemory = 203,   // out of memory, as the run-time error of the kit's heap
};

// TALLYROW_HISTORY_WAIT and TALLYROW_TOP_TIME, when set, are whole numbers
// in their ranges; otherwise the program ends with exitUsage, naming the
// variable.
void checkTopSettings(const process::Settings& settings);

// The checks: TOLVEN set (in the settings), NODE 1 to 225, CONFIG.<node> in
// the home directory; then the configuration loaded into the kit. A failed
// check ends the program with exitStartup.
void topStartup(const TopOptions& options, const process::Settings& settings, door::DoorKit& kit);

// The whole run after the start-up: the exclusions and colour codes read,
// the user base ranked (and recorded with --record, in one transaction that
// commits before OUT is put in place), OUT written. Stops the program on
// every failure. The settings give the history's wait (TALLYROW_HISTORY_WAIT)
// and the time of the counters (TALLYROW_TOP_TIME).
void produceTopList(const TopOptions& options, const process::Settings& settings, door::DoorKit& kit);

}  // namespace lists
