// Program-level services: environment, clock, exit and the run-time
// error stop. Everything above platform/ reaches the process only through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Environment lookup; an absent variable gives "".
std::string environment(std::string_view name);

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
// error stop, SIGINT/SIGTERM/SIGHUP), latest first. Used to close the UART and
// to leave the terminal usable. A hook must be async-signal tolerant in spirit:
// short, no allocation-heavy work.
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

// Installs SIGINT/SIGTERM/SIGHUP handlers that run the exit hooks and then end
// the process as the signal asks.
void installSignalHandlers();

}  // namespace platform
