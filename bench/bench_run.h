// What the benches share for running a program: a stop with a message, the
// page cache warmed with a file, and a child run with its standard output
// thrown away, timed by the wall clock, its peak memory from the kernel.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace benchbase {

[[noreturn]] inline void failed(const std::string& what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

// Reads the file once, so the runs measured find it in the page cache.
inline void warm(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int status = 0;  // the exit status, or 128 + the signal that ended it
};

// Runs argv[0] (looked up in PATH) in `cwd` with `env` added to the
// environment, standard output (and with `quietErrors` standard error) to
// /dev/null.
inline Run runProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd = ".",
                      const std::vector<std::string>& env = {}, bool quietErrors = false) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) failed("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        if (quietErrors) ::dup2(null, 2);
        if (::chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) failed("wait failed");
    const auto stop = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(stop - start).count(), static_cast<double>(usage.ru_maxrss) / 1024.0,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace benchbase
