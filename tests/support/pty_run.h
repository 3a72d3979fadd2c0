// Runs a program with its standard output on a fresh pseudo-terminal of a
// chosen size and environment, and collects what it wrote to the terminal.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testkit {

struct TerminalRun {
    int exitCode = -1;   // -1 when ended by a signal or not started
    std::string bytes;   // everything written to the terminal
};

// `env` is the whole environment of the program (PATH is added), so a test
// says exactly which TERM, NO_COLOR and others it sees.
TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& workingDirectory = {},
                          int rows = 25, int columns = 80);

}  // namespace testkit
