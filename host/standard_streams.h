// The process's standard output and error as C streams: the writes and
// flushes the console, the run's report and the stop make through stdio, so
// that the floors above host/ hold no stream of their own. The
// async-signal-safe writes of standard error are the terminal's
// (process/terminal.h), straight to the descriptor.
#pragma once

#include <string_view>

namespace host {

// Writes `bytes` to standard output's stream (buffered until a flush).
void writeStandardOutput(std::string_view bytes);
// Flushes the stream of standard output, or of standard error.
void flushStandardOutput();
void flushStandardError();
// Drops what standard output's stream holds and has not written yet.
void dropStandardOutput();
// A warning line on standard error, after what standard output holds (a
// drive not mapped, seen by a path's mapping): standard output flushed,
// `line` (ended by its own newline) written to standard error and flushed.
void writeWarningLine(std::string_view line);

}  // namespace host
