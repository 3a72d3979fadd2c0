// tallyrow-top [OPTION]... NODE OUT: top lists of a TOLVEN BBS's users (or
// another board's) by any counter, over their lifetime or a period of a
// recorded history.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/host_backends.h"
#include "door/kit.h"
#include "machine/machine.h"
#include "files/files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "process/settings.h"
#include "process/terminal.h"
#include "process/version.h"
#include "lists/options.h"
#include "lists/top_run.h"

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
    "With --board another board's user base is ranked instead (NODE, 1 to 225,\n"
    "then only names the run's lines; no TOLVEN, CONFIG.NODE or TALROW.INI).\n"
    "\n"
    "  --board KIND      the board whose users are ranked: tolven (default),\n"
    "                    synchronet, wwiv, mystic or enigma\n"
    "  --users PATH      that board's user base, a host path (data/user/user.tab,\n"
    "                    data/user.lst, data/users.dat, db/user.sqlite3)\n"
    "  --hide-sysop      leave out the board's sysop accounts\n"
    "  --hide-guests     leave out the board's guest accounts\n"
    "  --by KEY          rank by up-bytes (default), up-files, calls, down-files,\n"
    "                    down-bytes or ratio (upload over download bytes; a user\n"
    "                    with no downloads is ranked by upload bytes)\n"
    "  --top N           rows, 1 to 99 (default 11)\n"
    "  --exclude FILE    handles left out, one per line (UTF-8, at most 1 MiB);\n"
    "                    ';' starts a comment; compared with the name as the\n"
    "                    list shows it, blanks around it and letter case aside\n"
    "  --hide-zero       leave out rows whose value is 0\n"
    "  --json            one JSON object with the period and a row per user\n"
    "  --history FILE    the SQLite database of the counters' snapshots\n"
    "  --record          add a snapshot of every user's counters to the history\n"
    "                    (one transaction, committed before OUT is put in place);\n"
    "                    a history younger than the period is ranked since its\n"
    "                    oldest snapshot, and the first run's list has no rows\n"
    "  --period P        rank what grew since the newest snapshot at least P old,\n"
    "                    by the local calendar: week (the same time 7 days\n"
    "                    before), month (the same day of the previous month) or\n"
    "                    Nd (N x 24 hours, 1 to 9999); a snapshot up to two hours\n"
    "                    younger still counts\n"
    "  --keep-weeks N    with --record: remove the snapshots older than the last\n"
    "                    N weeks and the one that starts them (1 to 9999)\n"
    "  -h, --help        display this help and exit\n"
    "  -V, --version     output version information and exit\n"
    "\n"
    "With a history each row's two leading blanks show its move since the list\n"
    "of the previous snapshot: '+' (up) or '-' (down) with the places (when they\n"
    "fit in one digit), '*' for a row new in the list; a snapshot up to two\n"
    "hours old is the present, not the previous list.\n"
    "\n"
    "Environment:\n"
    "  TOLVEN                 the BBS home directory (required for tolven)\n"
    "  TALLYROW_BOARD         the board when no --board is given\n"
    "  TALLYROW_USERS         its user base when no --users is given\n"
    "  TALLYROW_DRIVE_X       host directory of DOS drive X:\n"
    "  TALLYROW_HISTORY_WAIT  milliseconds to wait for a history another run\n"
    "                         holds (default 10000)\n"
    "  TALLYROW_TOP_TIME      the run's time in seconds since 1970 (UTC) instead\n"
    "                         of the clock, for tests\n"
    "  TZ                     the local time zone, for the calendar of week and\n"
    "                         month\n"
    "  TALLYROW_FAIL_CALL     N:ERROR, for tests: the N-th host file call fails\n"
    "  TALLYROW_LOG           'summary': the run ends with one dated line on\n"
    "                         standard error, \"tallyrow-top: node N: \" and the\n"
    "                         list written (rows, bytes, the snapshot) or the\n"
    "                         failure\n"
    "\n"
    "Exit status:\n"
    "  0    OUT is complete (and with --record the snapshot recorded, unless the\n"
    "       user base holds no user)\n"
    "  1    no NODE 1 to 225, or for tolven no TOLVEN or no CONFIG.NODE\n"
    "  2    run-time error: file not found\n"
    "  3    run-time error: path not found\n"
    "  4    run-time error: too many open files\n"
    "  5    run-time error: access denied\n"
    "  64   wrong command line, a malformed TALLYROW_HISTORY_WAIT,\n"
    "       TALLYROW_TOP_TIME or TALLYROW_BOARD, an --exclude file over 1 MiB, or\n"
    "       OUT is the history\n"
    "  65   --period without --record: the history holds no snapshot that old yet\n"    "  66   another board's user base is damaged or not in ascending user numbers\n"
    "  74   the history cannot be used: not an SQLite database or not a history,\n"
    "       damaged, made by a newer version, in WAL mode, read-only, a link or\n"
    "       journal another account planted, a journal left by an interrupted\n"
    "       recording that a reader may not roll back, an I/O error, or the\n"
    "       history of another board\n"
    "  75   another run held the history longer than TALLYROW_HISTORY_WAIT\n"
    "  100  run-time error: a record file shorter than one record\n"
    "  101  run-time error: write failure\n"
    "  203  run-time error: out of memory\n"
    "Every failure ends with one line on standard error, \"tallyrow-top: node N:\n"
    "WHAT: HOST SIDE (exit N)\" (a run-time error writes \"Runtime error N at\n"
    "PLACE\" above it). A failed run leaves OUT and the history as they were,\n"
    "but after the commit: a failure of OUT's last steps (101) or a kill then\n"
    "leaves the snapshot recorded.\n";

}  // namespace

int main(int argc, char** argv) {
    process::openClosedStandardDescriptors();
    process::installAllocationFailureStop();
    // Every setting of the run, read here once and handed down in parts.
    const process::Settings settings = process::readSettings();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = lists::parseOptions(arguments, error);
    if (options && !options->help && !options->version &&
        !lists::settleBoard(*options, settings.board, settings.users, error))
        options.reset();
    if (!options) {
        // In the sysop's log a wrong command line ends as every run does:
        // with its dated failure line.
        if (settings.summaryLog) {
            process::startRunReport("tallyrow-top");
            process::setSummaryLogging(true);
            process::reportFailure(lists::exitUsage, error);
            return lists::exitUsage;
        }
        process::terminal::writeError("tallyrow-top: " + error + "\nTry 'tallyrow-top --help' for more information.\n");
        return lists::exitUsage;
    }
    if (options->help) return process::terminal::writeAll(helpText) ? 0 : 1;
    if (options->version) return process::terminal::writeAll(process::versionText("tallyrow-top")) ? 0 : 1;
    // From here every failure, signals included, ends with one failure line;
    // with TALLYROW_LOG=summary the run logs as tallyrow does: one dated line
    // at the end, the list written or the failure.
    process::startRunReport("tallyrow-top");
    if (settings.summaryLog) process::setSummaryLogging(true);
    lists::checkTopSettings(settings);
    process::installSignalHandlers();
    // The kit's readers take a machine; nothing here drives it or draws its
    // screen (OUT may be standard output).
    machine::Machine pc;
    pc.configure(std::make_unique<backend::HostLines>(settings.fossil),
                 std::make_unique<backend::TraceFile>(settings.ioTrace));
    host::Host host(settings.drives, settings.failCall);
    // OUT is never one of the run's files: a pipe on standard input is one
    // from the start, and so is every file the run opens. The history,
    // opened by SQLite rather than through the host, is one by its name, as
    // a recording run may make it.
    host::noteStandardInput(host);
    host.runFiles().noteInputName(options->historyFile);
    host.runFiles().noteInputName(options->usersFile);
    door::DoorKit kit(pc, host);
    lists::topStartup(*options, settings, kit);
    process::setRunNode(kit.nodeNumber);
    lists::produceTopList(*options, settings, kit);
    process::exitProgram(0);
}
