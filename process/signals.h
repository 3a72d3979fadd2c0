// The process's signal handlers and exit hooks: what runs however the
// program ends (normal exit, run-time error stop, every ending signal), and
// the terminal's Ctrl-Z. Below the console and the run-time stop, which both
// add hooks; the handler itself reaches only the temporary-file registry and
// the run report's async-signal-safe line.
#pragma once

namespace process {

// Run at every way the program ends after they are added (normal exit, run-time
// error stop, every ending signal), latest first. Used to close the UART and
// to leave the terminal usable. A hook may run in a signal handler: it must
// be async-signal-safe (no allocation, no stdio, no locks). At most eight.
using ExitHook = void (*)();
void addExitHook(ExitHook hook);
void removeExitHook(ExitHook hook);
void runExitHooks();  // runs and clears all hooks once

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

}  // namespace process
