#include "support/pty_run.h"

#include "support/launcher.h"

namespace testkit {

TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& workingDirectory,
                          int rows, int columns) {
    Launch launch;
    launch.program = program;
    launch.args = args;
    launch.env = env;
    launch.workingDirectory = workingDirectory;
    launch.output = Output::wholeTerminal;
    launch.rows = rows;
    launch.columns = columns;
    launch.timeoutSeconds = 60;
    const Outcome o = runToEnd(launch);
    TerminalRun result;
    result.exitCode = o.exitCode;
    result.bytes = o.out;
    return result;
}

}  // namespace testkit
