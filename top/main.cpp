// tallyrow-top [OPTION]... NODE OUT: top lists of a TOLVEN BBS's users by any
// counter, over their lifetime or a period of a recorded history.
#include <string>
#include <string_view>
#include <vector>

#include "door/kit.h"
#include "machine/machine.h"
#include "platform/files.h"
#include "platform/run_report.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "top/options.h"
#include "top/top_run.h"

namespace {

constexpr const char* helpText =
    "Usage: tallyrow-top [OPTION]... NODE OUT\n"
    "Write a top list of a TOLVEN BBS's users, ranked by any of their counters,\n"
    "over their lifetime or this week, this month or the last N days.\n"
    "\n"
    "Reads what the tallyrow chart reads (TOLVEN, CONFIG.NODE for the data\n"
    "directory, USERS.DAT, bbs1.dat, bbs2.dat, ... and TALROW.INI from the current\n"
    "directory) and writes OUT, a display file in the chart's layout (or JSON),\n"
    "replaced whole when the run completes; OUT '-' is standard output.\n"
    "\n"
    "  --by KEY          rank by up-bytes (default), up-files, calls, down-files,\n"
    "                    down-bytes or ratio (upload over download bytes; a user\n"
    "                    with no downloads is ranked by upload bytes)\n"
    "  --top N           rows, 1 to 99 (default 11)\n"
    "  --exclude FILE    handles left out, one per line; ';' starts a comment,\n"
    "                    blanks around a handle and letter case do not count\n"
    "  --hide-zero       leave out rows whose value is 0\n"
    "  --json            one JSON object with the period and a row per user\n"
    "  --history FILE    the SQLite database of the counters' snapshots\n"
    "  --record          add a snapshot of every user's counters to the history\n"
    "                    (one transaction, committed before OUT is put in place)\n"
    "  --period P        rank what grew since the newest snapshot at least P old:\n"
    "                    week (7 days), month (30 days) or Nd (N days, 1 to 9999);\n"
    "                    a snapshot up to an hour younger still counts\n"
    "  --help            display this help and exit\n"
    "  --version         output version information and exit\n"
    "\n"
    "With a history each row's two leading blanks show its move since the list\n"
    "of the previous snapshot: an arrow up or down with the places (when they\n"
    "fit in one digit), '*' for a row new in the list.\n"
    "\n"
    "Environment:\n"
    "  TOLVEN                 the BBS home directory (required)\n"
    "  TALLYROW_DRIVE_X       host directory of DOS drive X:\n"
    "  TALLYROW_HISTORY_WAIT  milliseconds to wait for a history another run\n"
    "                         holds (default 10000)\n"
    "  TALLYROW_TOP_TIME      the run's time in seconds since 1970 (UTC) instead\n"
    "                         of the clock, for tests\n"
    "  TALLYROW_FAIL_CALL     N:ERROR, for tests: the N-th host file call fails\n"
    "  TALLYROW_LOG           'summary': the run ends with one dated line on\n"
    "                         standard error, \"tallyrow-top: node N: \" and the\n"
    "                         list written (rows, bytes, the snapshot) or the\n"
    "                         failure\n"
    "\n"
    "Exit status:\n"
    "  0    OUT is complete (and the snapshot recorded)\n"
    "  1    no TOLVEN, no NODE 1 to 225, or no CONFIG.NODE\n"
    "  2    run-time error: file not found\n"
    "  3    run-time error: path not found\n"
    "  4    run-time error: too many open files\n"
    "  5    run-time error: access denied\n"
    "  64   wrong command line\n"
    "  65   --period: the history holds no snapshot that old yet\n"
    "  74   the history cannot be used: not an SQLite database or not a history,\n"
    "       damaged, made by a newer version, read-only, or an I/O error\n"
    "  75   another run held the history longer than TALLYROW_HISTORY_WAIT\n"
    "  100  run-time error: a record file shorter than one record\n"
    "  101  run-time error: write failure\n"
    "A run-time error writes \"Runtime error N at PLACE\" to standard error; every\n"
    "other failure one line starting \"tallyrow-top:\". A failed run leaves OUT and\n"
    "the history as they were.\n";

constexpr const char* versionText =
    "tallyrow-top (Tallyrow) " TALLYROW_VERSION "\n"
    "Copyright (C) 2026 Tallyrow Authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

int main(int argc, char** argv) {
    platform::openClosedStandardDescriptors();
    // Every setting of the run, read here once and handed down in parts.
    const platform::Settings settings = platform::readSettings();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const auto options = top::parseOptions(arguments, error);
    if (!options) {
        platform::terminal::writeError("tallyrow-top: " + error + "\nTry 'tallyrow-top --help' for more information.\n");
        return top::exitUsage;
    }
    if (options->help) return platform::terminal::writeAll(helpText) ? 0 : 1;
    if (options->version) return platform::terminal::writeAll(versionText) ? 0 : 1;
    // With TALLYROW_LOG=summary the run logs as tallyrow does: one dated
    // line at the end, the list written or the failure.
    if (settings.summaryLog) {
        platform::startRunReport("tallyrow-top");
        platform::setSummaryLogging(true);
    }
    platform::installSignalHandlers();
    // The kit's readers take a machine; nothing here drives it or draws its
    // screen (OUT may be standard output).
    machine::Machine pc;
    pc.configure(settings);
    platform::Host host(settings);
    door::DoorKit kit(pc, host);
    top::topStartup(*options, settings, kit);
    platform::setRunNode(kit.NodeNumber);
    top::produceTopList(*options, settings, kit);
    platform::exitProgram(0);
}
