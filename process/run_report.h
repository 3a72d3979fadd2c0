// What a run says on standard error for the sysop's logs: one failure line
// for every run that ends with a non-zero status, hints about files that
// exist but were refused, and the dated summary line of TALLYROW_LOG=summary.
// The host's side of a failure (host path, the host's reason) comes with the
// file service's error (host::FileError).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host_error.h"
#include "host/host_path.h"

namespace process {

// The run the lines speak for: "tallyrow: node N: " once the node is known
// (0: not known, "tallyrow: "); another program of the package names itself
// ("tallyrow-top: node N: ") when it starts the report. Process-wide, as the failure line is written
// by the run-time stop and the signal handler wherever the run stands.
void setRunNode(int node);
// Turns the report on and reads the local time zone's offset for the signal
// handler's date; the program's main calls it first, before the settings are
// read, so that even their allocation failing gets its failure line.
void startRunReport(std::string_view program = "tallyrow");
// Dated lines and the summary line, when the settings say TALLYROW_LOG=summary.
void setSummaryLogging(bool on);
bool summaryLogging();

// The failure line: "tallyrow: node N: <what>[: <detail>] (exit N)", dated
// with TALLYROW_LOG=summary. `what` is CP437 text from the program (DOS names
// shown as on the screen); `detail` is already printable.
void reportFailure(int exitCode, std::string_view what, std::string_view detail = {});
// The failure line of a run-time error stop, with the host path and reason of
// the failed file service behind it when there is one and it names them.
void reportRuntimeFailure(int code, std::string_view place, const host::FileError* failure = nullptr);
// The failure line made without the heap ("ended (exit N)"), for a stop that
// has no memory left to say more.
void writeBareFailure(int exitCode);
// The failure line of the host refusing memory, in the form every run-time
// error has ("run-time error 203 (out of memory) at allocating host memory
// (exit 203)"), made without the heap: for a stop with no memory left.
void writeOutOfMemoryFailure();
// The failure line of a run ended by a signal. Async-signal-safe.
void reportSignalEnd(int signo);
// With TALLYROW_LOG=summary: "<date> tallyrow: node N: <text>" on standard
// error, the same prefix as the failure line's.
void reportSummary(std::string_view text);

// What an ending with a non-zero code other than a run-time error says
// (the start-up screens set it before they end the run), and the summary of
// a finished run; finishRunReport writes the queued hints and then the one
// or the other. exitProgram calls it once the console is shut down.
void setExitFailure(std::string_view what, std::string_view detail = {});
// setExitFailure with text that is printable already (host paths, UTF-8).
void setExitFailureText(std::string_view text);
void setRunSummary(std::string_view text);
// A line about the run that does not end it ("... holds no user: no
// snapshot recorded"), printable already: written when the run ends, before
// its summary, with the run's prefix and, with TALLYROW_LOG=summary, dated.
void noteForRun(std::string_view text);
void finishRunReport(int exitCode);
// The local time as 2026-12-28T05:00:01+01:00.
std::string localTimestamp();
// The same for `seconds` since the epoch (before it: negative) at a UTC
// offset of `offsetSeconds` (east: positive), as the summary and the signal
// handler write it.
std::string timestampText(long long seconds, long offsetSeconds);

// "file not found", "path not found", ... for a DOS error number.
std::string_view errorName(int code);

// One line on standard error for a record or text file that exists but was
// refused at its open: "tallyrow: node N: C:\TOLVEN\CONFIG.1
// (/srv/bbs/TOLVEN/CONFIG.1) exists but could not be opened for reading and
// writing: Permission denied; it is skipped". Nothing when the open failed
// because the file is not there (2, 3) or the error names no host file.
void warnRefusedOpen(std::string_view dosName, const host::FileError& error, std::string_view openedFor);

// What a run made inside another program (process/runtime.h: CaughtRun)
// would have said, kept instead of written while captureRunReport is given
// one: the record and text files refused at their open (warnRefusedOpen,
// whatever the error), the notes (noteForRun) and the summary.
struct RunReportCapture {
    struct Refused {
        std::string dosName;
        host::FileError error;
    };
    std::vector<Refused> refusedOpens;
    std::vector<std::string> notes;
    std::string summary;  // the finished run's summary (setRunSummary), printable
};
void captureRunReport(RunReportCapture* into);  // nullptr: written again
// The failure an ending other than a run-time error says (setExitFailure),
// printable, and cleared: "" when none is set.
std::string takeExitFailure();

}  // namespace process
