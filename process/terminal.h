// Standard output and the host terminal behind it: whether it is a terminal,
// its size, its settings for the run, and unbuffered writes that also work
// from an exit hook run on a signal. Serves the console's live drawing and
// the viewer.
#pragma once

#include <cstdint>
#include <string_view>

#include "process/settings.h"

namespace process::terminal {

// True when standard output is a terminal that takes escape sequences (the
// settings say so from TERM); any other gets the plain stream.
bool stdoutIsTerminal(const ConsoleSettings& settings);

struct Size {
    int rows = 0, columns = 0;  // 0 when unknown
};
// The terminal's size on standard output; zeros when it cannot be told.
Size size();

// Saves the terminal settings and turns echo off, so keys pressed during the
// run do not write into the drawing. endSession puts the settings back as
// found; both are safe to call when standard output is no terminal.
void beginSession();
void endSession();

// True when this process's group has the terminal on standard output in the
// foreground (false after `bg`). Async-signal-safe.
bool inForeground();

// Writes all bytes to standard output, retrying short and interrupted writes.
// Returns false when the stream fails, for example a closed pipe or a full
// disk.
bool writeAll(std::string_view bytes);
// While `bytes` is given, writeAll writes nothing and adds the count of what
// it was handed there: the standard output of a run made inside another
// program (process/runtime.h: CaughtRun). nullptr writes again.
void countOutputInstead(std::uint64_t* bytes);
// Writes a program's own message to standard error without ever waiting on
// it: each piece (at most PIPE_BUF bytes, which a pipe takes whole) goes out
// only when poll, with a zero timeout, says the descriptor takes it now, and
// what cannot be written at once (a full pipe nobody reads, a terminal held
// by XOFF) is dropped, so a failure line never holds up the end of the run.
// Interrupted writes are retried. Async-signal-safe: the stop and the signal
// handler write their lines with it. Returns false when bytes were dropped.
bool writeError(std::string_view bytes);

// Standard error pointed at /dev/null while a C library that writes its own
// warnings there runs (the PNG renderer's, out of memory), so that the
// program's one line about the failure stays the only one; put back when
// this goes. Nothing changes when /dev/null cannot be opened.
class LibraryWarningsHeld {
public:
    LibraryWarningsHeld();
    ~LibraryWarningsHeld();
    LibraryWarningsHeld(const LibraryWarningsHeld&) = delete;
    LibraryWarningsHeld& operator=(const LibraryWarningsHeld&) = delete;

private:
    int saved_ = -1;  // standard error as it was
};

}  // namespace process::terminal
