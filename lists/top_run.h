// The tallyrow-top run: the node's user base ranked by one counter, over its
// lifetime or a period of the history, written as a display file or JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "boards/board_users.h"
#include "chart/colour_codes.h"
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
    exitUserBase = 66,    // another board's user base is damaged (or its kind not read by this build)
    exitHistory = 74,     // the history cannot be used (not one, damaged, newer, read-only, I/O, another board's)
    exitBusy = 75,        // another run held the history past the wait
    exitNoMemory = 203,   // out of memory, as the run-time error of the kit's heap
};

// TALLYROW_HISTORY_WAIT and TALLYROW_TOP_TIME, when set, are whole numbers
// in their ranges; otherwise the program ends with exitUsage, naming the
// variable.
void checkTopSettings(const process::Settings& settings);

// The checks: NODE 1 to 225; for tolven TOLVEN set (in the settings) and
// CONFIG.<node> in the home directory, then the configuration loaded into
// the kit. Another board needs neither: NODE only names the run's lines. A
// failed check ends the program with exitStartup.
void topStartup(const TopOptions& options, const process::Settings& settings, door::DoorKit& kit);

// Where another board's users come from: the board's reader
// (boards::readUsers on options.usersFile) unless a source is handed in (a
// test's fake user base). Users arrive in ascending user numbers.
using UserSource = std::function<boards::ReadFailure(const boards::UserSink&)>;

// A list computed and not yet written: the view (rows, movement, period),
// the colour codes of its display file and, with a history, the open
// transaction (with --record the new snapshot, committed by writeTopList).
// Dropped unwritten, the transaction is rolled back and the history closed.
class ComputedList {
public:
    ComputedList();
    ~ComputedList();
    ComputedList(ComputedList&&) noexcept;
    ComputedList& operator=(ComputedList&&) = delete;
    ComputedList(const ComputedList&) = delete;
    ComputedList& operator=(const ComputedList&) = delete;

    TopView view;
    chart::ColourCodes codes;  // TALROW.INI's for a tolven display file, else the defaults
    std::int64_t users = 0;    // users of the user base read
    bool recorded = false;     // a snapshot of them is in the transaction

private:
    friend ComputedList computeTopList(const TopOptions&, const process::Settings&, door::DoorKit&, const UserSource&);
    friend void writeTopList(ComputedList&, const TopOptions&, door::DoorKit&);
    std::unique_ptr<history::HistoryFile> history_;
    std::unique_ptr<Exclusions> exclusions_;  // view.rules points to them, wherever the list is moved
    std::string usersName_;  // the user base as the log names it
};

// The list's text as OUT gets it: JSON, or the display file's lines with
// CR LF.
std::string listText(const ComputedList& list, const TopOptions& options);

// The exclusions and colour codes read, the user base ranked (and recorded
// with --record, in the transaction left open), the movement against the
// history's previous list, the footer's totals. Nothing is written; with OUT
// "" no OUT is looked at either (the door's lists). Stops the program on
// every failure. The settings give the history's wait
// (TALLYROW_HISTORY_WAIT) and the time of the counters (TALLYROW_TOP_TIME).
ComputedList computeTopList(const TopOptions& options, const process::Settings& settings, door::DoorKit& kit,
                            const UserSource& source = {});
// OUT written (replaced whole), the snapshot committed before OUT is put in
// place, the run's summary set, the history closed. Stops the program on
// every failure.
void writeTopList(ComputedList& list, const TopOptions& options, door::DoorKit& kit);

// The whole run after the start-up: computeTopList, then writeTopList.
void produceTopList(const TopOptions& options, const process::Settings& settings, door::DoorKit& kit);

}  // namespace lists
