#include "support/launcher.h"

#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace testkit {
namespace {

constexpr const char* heldLine = "tallyrow: held before a host file call\n";

// Writes to standard error from the child between fork and exec, where
// nothing but plain system calls may be used.
void say(const std::string& text) {
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

// Writes to the child's input with SIGPIPE held off: a child that ends, or
// closes its standard input, before it has read all of it breaks the pipe,
// and the write then fails with EPIPE instead of ending the test process.
// A SIGPIPE the write raises is taken back; one pending before stays.
ssize_t writeInput(int fd, const char* from, std::size_t count) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t sent = ::write(fd, from, count);
    const int error = errno;
    if (sent < 0 && error == EPIPE && !wasPending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return sent;
}

// Ends the child with `code` after saying what failed and why.
[[noreturn]] void childFailed(int code, const std::string& what) {
    const int error = errno;
    say("launcher: " + what + ": " + std::strerror(error) + " (errno " + std::to_string(error) + ")\n");
    ::_exit(code);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

Running::Running(const Launch& launch) { start(launch); }

Running::~Running() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int* fd : {&outFd_, &errFd_, &inFd_, &keptFd_, &slaveFd_}) closeFd(*fd);
}

void Running::start(const Launch& launch) {
    timeoutSeconds_ = launch.timeoutSeconds;
    std::map<std::string, std::string> env = launch.env;
    if (launch.output == Output::terminal && env.find("TERM") == env.end()) env["TERM"] = "xterm";
    ProcessImage image = processImage(launch.program, launch.args, env, !launch.inheritEnvironment);

    // The unprivileged user may not reach the build tree: it runs a copy.
    std::string executable = launch.program;
    if (launch.unprivileged && ::geteuid() == 0) {
        privateCopy_ = std::make_unique<TempDir>();
        const std::filesystem::path copy = privateCopy_->path() / std::filesystem::path(launch.program).filename();
        std::error_code ec;
        std::filesystem::copy_file(launch.program, copy, ec);
        if (ec) {
            outcome_.err = "launcher: cannot copy " + launch.program + ": " + ec.message() + "\n";
            return;
        }
        ::chmod(privateCopy_->path().c_str(), 0755);
        ::chmod(copy.c_str(), 0755);
        executable = copy.string();
    }

    const bool onTerminal = launch.output == Output::terminal || launch.output == Output::wholeTerminal;
    int errPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    int master = -1, slave = -1;
    const bool fullPipe = launch.output == Output::fullPipe || launch.output == Output::fullSharedPipe;
    if (launch.output != Output::wholeTerminal && launch.output != Output::discarded &&
        launch.output != Output::fullSharedPipe) {
        if (::pipe2(errPipe, O_CLOEXEC) != 0) return;
    }
    if (onTerminal) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(launch.rows);
        size.ws_col = static_cast<unsigned short>(launch.columns);
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    } else if (launch.output != Output::discarded) {
        if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
        if (fullPipe) {
            ::fcntl(outPipe[1], F_SETFL, O_NONBLOCK);
            const std::string block(4096, 'x');
            while (::write(outPipe[1], block.data(), block.size()) > 0) {
            }
            ::fcntl(outPipe[1], F_SETFL, 0);
        }
        if (launch.output == Output::deadReader) closeFd(outPipe[0]);
        if (!launch.input.empty() && ::pipe2(inPipe, O_CLOEXEC) != 0) return;
    }

    // Everything the child says on failure is made before the fork.
    const std::string who = launch.unprivileged && ::geteuid() == 0 ? " as the unprivileged user" : "";
    const std::string cannotDrop = "cannot drop to the unprivileged user";
    const std::string cannotChdir = "cannot enter " + launch.workingDirectory + who;
    const std::string cannotExec = "cannot exec " + executable + who;

    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
        if (onTerminal) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            if (launch.output == Output::wholeTerminal) ::dup2(slave, 2);
        } else if (launch.output == Output::discarded) {
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) ::dup2(null, fd);
        } else {
            const int in = inPipe[0] >= 0 ? inPipe[0] : ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(outPipe[1], 1);
            if (launch.output == Output::fullSharedPipe) ::dup2(outPipe[1], 2);
        }
        if (errPipe[1] >= 0) ::dup2(errPipe[1], 2);
        for (int signo = 1; signo < NSIG; ++signo) ::signal(signo, SIG_DFL);
        for (int signo : launch.ignored) ::signal(signo, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (launch.fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (launch.unprivileged && !dropPrivileges()) childFailed(125, cannotDrop);
        if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0)
            childFailed(126, cannotChdir);
        if (launch.inChild) {
            try {
                launch.inChild();
            } catch (...) {
                say("launcher: the set-up in the child threw\n");
                ::_exit(124);  // never unwinds into the parent's test
            }
        }
        for (int fd : launch.closed) ::close(fd);
        ::execve(executable.c_str(), image.argv.data(), image.envp.data());
        childFailed(127, cannotExec);
    }
    closeFd(errPipe[1]);
    errFd_ = errPipe[0];
    if (onTerminal) {
        outFd_ = master;
        if (launch.output == Output::terminal) {
            slaveFd_ = slave;  // kept: its settings are looked at after the end
            keepsTerminal_ = true;
        } else {
            ::close(slave);  // the program's end shows as EIO on the master
        }
    } else if (launch.output != Output::discarded) {
        closeFd(outPipe[1]);
        if (fullPipe) {
            keptFd_ = outPipe[0];  // open, so the pipe stays full rather than broken
        } else {
            outFd_ = outPipe[0];
        }
        closeFd(inPipe[0]);
        if (inPipe[1] >= 0) {
            inFd_ = inPipe[1];
            ::fcntl(inFd_, F_SETFL, O_NONBLOCK);
            input_ = launch.input;
        }
    }
}

bool Running::pump(int ms) {
    if (ms <= 0) return false;
    pollfd fds[3];
    int n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (inFd_ >= 0) fds[n++] = {inFd_, POLLOUT, 0};
    if (n == 0) return true;
    const int ready = ::poll(fds, static_cast<nfds_t>(n), ms);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    for (int i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == inFd_) {
            const ssize_t sent = writeInput(inFd_, input_.data() + inputSent_, input_.size() - inputSent_);
            if (sent > 0) inputSent_ += static_cast<std::size_t>(sent);
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || inputSent_ == input_.size()) closeFd(inFd_);
            continue;
        }
        char buf[65536];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        const bool isOut = fds[i].fd == outFd_;
        if (got > 0) {
            (isOut ? outcome_.out : outcome_.err).append(buf, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of the stream (a terminal reports EIO once its last user is gone).
        closeFd(isOut ? outFd_ : errFd_);
    }
    return true;
}

namespace {
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
}
}  // namespace

bool Running::waitForError(const std::string& line, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (outcome_.err.find(line) == std::string::npos) {
        if (errFd_ < 0 || !pump(millisecondsUntil(deadline))) return false;
    }
    return true;
}

bool Running::waitUntilHeld() { return waitForError(heldLine); }

bool Running::waitUntil(const std::function<bool()>& ready, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return ready();
        if (outFd_ >= 0 || errFd_ >= 0 || inFd_ >= 0) {
            pump(std::min(10, millisecondsUntil(deadline)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

void Running::send(int signo) const {
    if (pid_ > 0) ::kill(pid_, signo);
}

bool Running::stopAndWait() {
    if (pid_ <= 0 || reaped_) return false;
    ::kill(pid_, SIGSTOP);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    if (r != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    reaped_ = true;
    reapedStatus_ = status;
    return false;
}

Outcome Running::finish() {
    if (pid_ <= 0) return outcome_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
    while (outFd_ >= 0 || errFd_ >= 0 || inFd_ >= 0) {
        if (!pump(millisecondsUntil(deadline))) break;
        // The test holds the terminal open, so it never ends by itself: the
        // run has ended when its standard error has.
        if (keepsTerminal_ && errFd_ < 0) break;
    }
    int status = reapedStatus_;
    pid_t done = reaped_ ? pid_ : 0;
    while (done == 0 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        outcome_.timedOut = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // What a whole terminal still holds after the end.
    if (!keepsTerminal_ && outFd_ >= 0) pump(1);
    outcome_.waitStatus = status;
    if (WIFEXITED(status)) outcome_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    if (slaveFd_ >= 0) {
        termios settings{};
        outcome_.echoAfter = ::tcgetattr(slaveFd_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    return outcome_;
}

Outcome runToEnd(const Launch& launch) {
    Running running(launch);
    return running.finish();
}

std::string describe(const Outcome& o) {
    std::ostringstream text;
    text << "exit " << o.exitCode << ", signal " << o.signal << (o.timedOut ? ", timed out" : "") << "\nstderr: " << o.err;
    return text.str();
}

BlockedCall blockedCall(pid_t pid) {
    BlockedCall call;
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/syscall"));
    std::string number, first;
    if (!(in >> number >> first)) return call;  // "running", or the process is gone
    try {
        call.number = std::stol(number);
        call.firstArgument = std::stol(first, nullptr, 16);
    } catch (const std::exception&) {
        call = {};
    }
    return call;
}

}  // namespace testkit
