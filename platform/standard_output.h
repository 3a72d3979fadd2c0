// Standard output as the host gives it: whether it is a terminal, how wide
// that terminal is, and unbuffered writes that also work from an exit hook
// run on a signal.
#pragma once

#include <string_view>

namespace platform {

bool stdoutIsTerminal();
// Columns of the terminal on standard output; 0 when it cannot be told.
int stdoutColumns();
// Writes all of `text` to standard output (retrying short and interrupted
// writes). Returns false when the stream fails, for example a closed pipe.
bool writeStdout(std::string_view text);

}  // namespace platform
