#include "support/subprocess.h"

#include "support/unprivileged.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace testkit {

std::string tallyrowBinary() { return TALLYROW_BINARY; }

ProcessImage processImage(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, bool clearEnvironment) {
    ProcessImage image;
    std::vector<std::string>& envStrings = image.envStrings;
    if (!clearEnvironment) {
        for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    } else if (const char* path = std::getenv("PATH")) {
        envStrings.emplace_back(std::string("PATH=") + path);
    }
    for (const auto& entry : env) {
        const std::string prefix = entry.first + "=";
        std::erase_if(envStrings, [&prefix](const std::string& s) { return s.rfind(prefix, 0) == 0; });
        if (entry.second != "\x01unset") envStrings.push_back(prefix + entry.second);
    }
    for (auto& s : envStrings) image.envp.push_back(s.data());
    image.envp.push_back(nullptr);
    image.argStrings.push_back(program);
    image.argStrings.insert(image.argStrings.end(), args.begin(), args.end());
    for (auto& s : image.argStrings) image.argv.push_back(s.data());
    image.argv.push_back(nullptr);
    return image;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
    RunResult result;
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) return result;

    ProcessImage image = processImage(program, args, options.env, options.clearEnvironment);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
        if (options.unprivileged && !dropPrivileges()) _exit(125);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        execve(program.c_str(), image.argv.data(), image.envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    if (!options.input.empty()) {
        ssize_t ignored = write(inPipe[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    close(inPipe[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
        if (ms <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace testkit
