// Runs a program as a subprocess with a chosen environment and working
// directory, and collects its exit status, standard output and standard error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testkit {

struct RunResult {
    int exitCode = -1;     // exit code, or -1 when ended by a signal
    int signal = 0;        // the signal that ended it, else 0
    std::string out;       // standard output
    std::string err;       // standard error
};

struct RunOptions {
    std::string workingDirectory;               // "" keeps the current one
    std::map<std::string, std::string> env;     // set (or, with value "\x01unset", removed)
    bool clearEnvironment = false;              // start from an empty environment (PATH kept)
    std::string input;                          // standard input
    int timeoutSeconds = 60;
    bool unprivileged = false;                  // as root: run as nobody (see unprivileged.h)
};

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// The argument and environment vectors execve takes, with the strings they
// point into: the environment is this process's (or only PATH, when
// clearEnvironment) with `env` set over it.
struct ProcessImage {
    std::vector<std::string> argStrings, envStrings;
    std::vector<char*> argv, envp;
};
ProcessImage processImage(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, bool clearEnvironment);

// The tallyrow executable under test.
std::string tallyrowBinary();

}  // namespace testkit
