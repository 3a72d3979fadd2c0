#include "support/pty_run.h"

#include "support/subprocess.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace testkit {

TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& workingDirectory,
                          int rows, int columns) {
    TerminalRun result;
    ProcessImage image = processImage(program, args, env, /*clearEnvironment=*/true);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return result;
    if (pid == 0) {
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), image.argv.data(), image.envp.data());
        ::_exit(127);
    }
    // Read until the program's side of the terminal is gone (EIO), at most 60 s.
    char buffer[65536];
    bool timedOut = true;
    for (int waited = 0; waited < 60000;) {
        pollfd fd{master, POLLIN, 0};
        int ready = ::poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            waited += 100;
            continue;
        }
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            timedOut = false;
            break;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace testkit
