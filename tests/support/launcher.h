// The one way the tests start a program: fork, set up the child's process
// (descriptors, signals, limits, identity, working directory), exec, then
// collect its output and its end. Every subprocess helper of the suite
// (run, runOnTerminal, the hostile-process tables) is a view on this.
//
// A run as the unprivileged user execs a private copy of the program, made in
// a fresh temporary directory that user may enter: the build tree may sit in a
// directory only its owner reaches (a clone in root's home, mode 0700).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace testkit {

class TempDir;

enum class Output {
    collected,      // stdout and stderr on pipes the test reads
    fullPipe,       // stdout on a pipe filled up before the start and never read
    fullSharedPipe, // stdout and stderr on one such pipe
    deadReader,     // stdout on a pipe whose reading end is closed before the start
    terminal,       // stdin and stdout on a pseudo-terminal (TERM=xterm), stderr on a pipe
    wholeTerminal,  // stdin, stdout and stderr on a pseudo-terminal; env says exactly what TERM is
    discarded,      // stdin, stdout and stderr on /dev/null
};

struct Launch {
    std::string program = tallyrowBinary();
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // the whole environment besides PATH (see inheritEnvironment)
    std::string workingDirectory;            // "" keeps the current one
    std::set<int> closed;                    // of 0, 1, 2: closed when the program starts
    Output output = Output::collected;
    std::vector<int> ignored;                // signals ignored when the program starts
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool unprivileged = false;               // as root: drop to nobody before the start
    std::function<void()> inChild;           // runs in the child just before exec
    // Start from this process's environment with `env` set over it (a value
    // of "\x01unset" removes the name) instead of PATH alone.
    bool inheritEnvironment = false;
    std::string input;                       // standard input (collected output); else /dev/null
    int timeoutSeconds = 20;                 // finish() kills a run still going after this
    int rows = 25, columns = 80;             // terminal size
};

struct Outcome {
    int exitCode = -1;  // -1 when ended by a signal or never started
    int signal = 0;
    int waitStatus = 0;  // as waitpid gave it
    bool timedOut = false;
    std::string out, err;  // on a whole terminal, out is everything written to it
    bool echoAfter = true;  // terminal runs: ECHO set on the terminal after the end
};

class Running {
public:
    explicit Running(const Launch& launch);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // Reads standard error until it holds `line`; false after `seconds`.
    bool waitForError(const std::string& line, int seconds = 20);
    // Reads standard error until the run says it is held before a host file
    // call (TALLYROW_FAIL_CALL=N:hold); false after 20 s.
    bool waitUntilHeld();
    // Reads what is there while `ready` is false, at most `seconds`; gives
    // what `ready` gave last.
    bool waitUntil(const std::function<bool()>& ready, int seconds = 20);

    void send(int signo) const;
    // Stops the run (SIGSTOP) and waits until it is stopped, so signals sent
    // now stay pending together until SIGCONT; false when it ended instead.
    bool stopAndWait();

    // Collects the rest of the output and the end; a run still going after
    // the launch's timeout is killed and counts as timed out.
    Outcome finish();

private:
    void start(const Launch& launch);
    bool pump(int milliseconds);

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1, inFd_ = -1, keptFd_ = -1, slaveFd_ = -1;
    bool keepsTerminal_ = false;  // the slave stays open here, so EIO never comes
    std::string input_;
    std::size_t inputSent_ = 0;
    int timeoutSeconds_ = 20;
    std::unique_ptr<TempDir> privateCopy_;
    bool reaped_ = false;  // the end was already collected (stopAndWait)
    int reapedStatus_ = 0;
    Outcome outcome_;
};

Outcome runToEnd(const Launch& launch);

// One line for a failed expectation: exit, signal, timeout, standard error.
std::string describe(const Outcome& o);

// The kernel's word on what the process is blocked in: the system call number
// and its first argument from /proc/PID/syscall; -1 when it runs or is gone.
struct BlockedCall {
    long number = -1;
    long firstArgument = -1;
};
BlockedCall blockedCall(pid_t pid);

}  // namespace testkit
