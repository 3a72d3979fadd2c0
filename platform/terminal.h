// The host terminal behind the console's live drawing: whether standard output
// is one, its size, its settings for the run, and raw output to it.
#pragma once

#include <string_view>

namespace platform::terminal {

bool stdoutIsTerminal();

struct Size {
    int rows = 0, columns = 0;  // 0 when unknown
};
Size size();

// Saves the terminal settings and turns echo off, so keys pressed during the
// run do not write into the drawing. endSession puts the settings back as
// found; both are safe to call when standard output is no terminal.
void beginSession();
void endSession();

// Writes all bytes to standard output, retrying short and interrupted writes.
void writeAll(std::string_view bytes);

}  // namespace platform::terminal
