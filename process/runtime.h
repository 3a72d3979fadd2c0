// Program-level services: clock, exit and the run-time error stop (the
// environment is read by process/settings.h alone). Everything above platform/ reaches the process only through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_error.h"

namespace platform {

// Error numbers as the program reports them (exit codes of a run-time stop).
enum ErrorNumber : int {
    errFileNotFound = 2,
    errPathNotFound = 3,
    errAccessDenied = 5,
    errReadPastEnd = 100,
    errWriteFailure = 101,
    errHeapExhausted = 203,
};

struct TimeOfDay {
    unsigned hours = 0, minutes = 0, seconds = 0;
};
TimeOfDay timeOfDay();

// Today's date in local time.
struct CalendarDate {
    unsigned year = 0, month = 0, day = 0;
};
CalendarDate today();

// Run at every way the program ends after they are added (normal exit, run-time
// error stop, every ending signal), latest first. Used to close the UART and
// to leave the terminal usable. A hook may run in a signal handler: it must
// be async-signal-safe (no allocation, no stdio, no locks). At most eight.
using ExitHook = void (*)();
void addExitHook(ExitHook hook);
void removeExitHook(ExitHook hook);
void runExitHooks();  // runs and clears all hooks once

// How a stop leaves the process. The default prints nothing itself and ends
// the process with the code; tests running the program in-process install a
// handler that throws ProgramStop instead. The handler must not return.
struct ProgramStop {
    int code;
};
using StopHandler = void (*)(int code);
void setStopHandler(StopHandler handler);  // nullptr restores the default

// Normal program end with an exit code: flushes the console, runs the exit
// hooks, ends the process.
[[noreturn]] void exitProgram(int code);

// The run-time error stop: console flushed, "Runtime error N at <place>" on
// standard error, pending temporary files removed, exit hooks run, exit code N.
[[noreturn]] void runtimeError(int code, std::string_view place);
// The same for a failed file service: its number is the code, and the
// failure line names the host file and reason it carries.
[[noreturn]] void runtimeError(const FileError& error, std::string_view place);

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

// Installs the handler of every catchable signal whose default ends the
// process (HUP, INT, QUIT, TERM, ALRM, USR1, USR2, VTALRM, PROF, XCPU, IO,
// PWR, STKFLT, SYS, TRAP, the real-time signals and the faults SEGV, BUS,
// ILL, FPE, ABRT): with the other signals blocked it removes the pending
// temporary files and runs the exit hooks, then ends the process with the
// signal's default action, so the exit status names it. A signal ignored
// when this is first called stays ignored. PIPE and XFSZ are ignored, so a
// write to a dead pipe or past the file size limit fails instead (EPIPE,
// EFBIG) and is handled as a failed write.
void installSignalHandlers();

// Ctrl-Z on a terminal (SIGTSTP) stops the process as its default does, with
// this hook run just before the stop (resuming false: leave the terminal as
// the shell wants it) and again on SIGCONT (resuming true: set it up again).
// One hook, set by the console; it runs in a signal handler, so it must be
// async-signal-safe. installSignalHandlers installs both handlers, unless
// SIGTSTP was ignored at start (it then stays ignored).
using SuspendHook = void (*)(bool resuming);
void setSuspendHook(SuspendHook hook);

// True while the signal handler is ending the process (for hooks that must
// not block there, such as a flush of buffered console text).
bool endingOnSignal();

// Waits until a signal ends the process, the handled signals let through
// even inside a SignalHold: the failure seam's hold, a fixed moment of the
// run for the signal tests.
[[noreturn]] void waitForEndingSignal();

// Holds off the handled signals from construction to destruction, so that a
// step and its registration for clean-up happen together (the temporary
// file created and registered, the port programmed and its restore
// registered). Nests.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    unsigned long long saved_[16];  // the caller's signal mask (a sigset_t)
};

}  // namespace platform
