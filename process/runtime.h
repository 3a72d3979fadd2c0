// Program-level services: clock, exit and the run-time error stop (the
// environment is read by process/settings.h alone; the exit hooks and the
// signal handlers: process/signals.h). Everything above the platform floors
// reaches the process only through here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_error.h"
#include "host/signal_hold.h"
#include "process/run_report.h"
#include "process/signals.h"

namespace process {

struct TimeOfDay {
    unsigned hours = 0, minutes = 0, seconds = 0;
};
TimeOfDay timeOfDay();

// Today's date in local time.
struct CalendarDate {
    unsigned year = 0, month = 0, day = 0;
};
CalendarDate today();

// How a stop leaves the process. The default prints nothing itself and ends
// the process with the code; tests running the program in-process install a
// handler that throws ProgramStop instead. The handler must not return.
struct ProgramStop {
    int code;
};
using StopHandler = void (*)(int code);
void setStopHandler(StopHandler handler);  // nullptr restores the default

// A run of the programs' own code made inside another program: the
// inspector's prediction runs the chart's start-up and run, and
// tallyrow-top's, over a predicting host. While a CaughtRun stands, the
// run's end (exitProgram, runtimeError) writes nothing (neither the run-time
// error line nor the run report's lines, which the capture keeps), leaves the
// temporary-file registry to the run's own files (a run over a predicting
// host made no file, and its files give their slots back as the stop unwinds
// them), runs the exit hooks the run added and throws ProgramStop, which
// run() catches; what the run writes to standard output is counted, not
// written. One at a time; the stop handler before it comes back with its end.
class CaughtRun {
public:
    struct End {
        int code = 0;
        // "Runtime error N at <place>" as the run writes it (UTF-8), for a
        // run-time stop; else "".
        std::string runtimeLine;
        // What the failure line of another ending says (setExitFailure), "" when none.
        std::string failure;
    };
    CaughtRun();
    ~CaughtRun();
    CaughtRun(const CaughtRun&) = delete;
    CaughtRun& operator=(const CaughtRun&) = delete;

    // Runs `body`: how the run ended, or nullopt when it returned without
    // ending.
    std::optional<End> run(const std::function<void()>& body);
    // What the run's report kept: refused opens and notes.
    const RunReportCapture& report() const { return report_; }
    // Bytes the run wrote to standard output.
    std::uint64_t outputBytes() const { return outputBytes_; }

private:
    RunReportCapture report_;
    std::string runtimeLine_;
    std::uint64_t outputBytes_ = 0;
    StopHandler previousHandler_;
};

// Normal program end with an exit code: flushes the console, runs the exit
// hooks, ends the process.
[[noreturn]] void exitProgram(int code);

// The run-time error stop: console flushed, "Runtime error N at <place>" on
// standard error, pending temporary files removed, exit hooks run, exit code N.
[[noreturn]] void runtimeError(int code, std::string_view place);
// The same for a failed file service: its number is the code, the place is
// placeText(step, name), and the failure line names the host file and
// reason the error carries.
[[noreturn]] void runtimeError(const host::FileError& error, host::Operation step, std::string_view name);
// The place of a run-time error at a file: what the program was doing with
// it and the file as the program names it ("open C:\TOLVEN\CONFIG.1",
// "read record 3 of C:\TOLVEN\STRS\STRS1.1", "close chart file", "search
// for C:\TOLVEN\DATA\SXDOOR.1"); with no step, the name alone ("data path
// \OUT of C:\TOLVEN\CONFIG.1"). The program's step may differ from the host
// call the error carries (a close writes the last bytes).
std::string placeText(host::Operation step, std::string_view name);

// Opens each of standard input, output and error that is closed on
// /dev/null, so that no file the program opens later takes descriptor 0, 1 or
// 2 (and console text or a stop message lands in it). The mains call it
// before anything else.
void openClosedStandardDescriptors();

// Makes a failed allocation of host memory (operator new, and so every
// container) stop the run as the kit's heap does when it is exhausted:
// "Runtime error 203 at allocating host memory", the temporary files removed
// and the exit hooks run (port, terminal), exit code 203. Memory set aside
// here is given back first, so that the stop has room for its own few
// allocations. The mains call it first thing.
void installAllocationFailureStop();

}  // namespace process
