#include "process/runtime.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

#include "process/console.h"
#include "codec/cp437.h"
#include "files/files.h"
#include "host/host_seam.h"
#include "process/run_report.h"
#include "process/terminal.h"

namespace platform {
namespace {

// The exit hooks, the stop handler and the signal state are the process's
// own: a signal handler and the stop reach them wherever the run stands, so
// they live here. The hook list is a fixed array the handler can walk
// without allocating; it changes only with the signals held off.
struct RuntimeState {
    std::array<ExitHook, 8> hooks{};
    volatile std::sig_atomic_t hookCount = 0;
    StopHandler stopHandler = nullptr;
    volatile std::sig_atomic_t endingSignal = 0;  // the signal being handled, else 0
    bool handlersInstalled = false;
    sigset_t handled{};  // the signals with the handler, as SignalHold blocks them
    void* memoryReserve = nullptr;  // given back when an allocation fails
    SuspendHook suspendHook = nullptr;
    struct sigaction stopAction{};  // the SIGTSTP handler, put back after the stop
};
constinit RuntimeState runtime{};

// The asynchronous signals whose default ends the process. SIGRTMIN and
// SIGRTMAX are not constants, so the real-time range is added at run time.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGIO,    SIGPWR,  SIGSTKFLT, SIGSYS, SIGTRAP, SIGABRT};
// The faults. They are held off like the others: sent by kill they wait for
// the end of the step; a real fault inside a held step (a few system calls)
// ends the process at once, without clean-up, as the kernel does with a
// blocked fault.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Room for the handler of a stack overflow.
alignas(16) constinit std::array<char, 64 * 1024> alternateStack{};

// Takes one hook off the list and runs it, until none is left. With the
// signals held off or inside the handler, so each hook runs once.
void runHooksNow() {
    while (runtime.hookCount > 0) {
        const int last = runtime.hookCount - 1;
        ExitHook hook = runtime.hooks[static_cast<std::size_t>(last)];
        runtime.hookCount = last;
        hook();
    }
}

[[noreturn]] void endProcess(int code) {
    StopHandler handler = runtime.stopHandler;
    if (handler != nullptr) {
        handler(code);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// Runs with every other signal blocked (sa_mask): removes the temporary
// files, runs the hooks (port, terminal), then lets the signal end the
// process with its default action. Nothing here allocates, locks or waits on
// buffered output.
extern "C" void onSignal(int signo) {
    runtime.endingSignal = signo;
    removePendingTempFiles();
    runHooksNow();
    reportSignalEnd(signo);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signo);
    _exit(128 + signo);  // not reached: every handled signal ends the process
}

// Ctrl-Z: the terminal is handed back, then the process stops as SIGTSTP's
// default does; SIGCONT lets the raise below return. All other signals are
// held meanwhile (sa_mask), so a signal sent to the stopped process is
// handled once it runs again.
extern "C" void onTerminalStop(int) {
    const int savedErrno = errno;
    if (runtime.suspendHook != nullptr) runtime.suspendHook(false);
    struct sigaction stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    sigset_t only, saved;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, &saved);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    sigaction(SIGTSTP, &runtime.stopAction, nullptr);
    errno = savedErrno;
}

// SIGCONT, after a stop (fg, bg) or sent on its own: the hook sets the
// terminal up again when the process has it in the foreground.
extern "C" void onContinue(int) {
    const int savedErrno = errno;
    if (runtime.suspendHook != nullptr) runtime.suspendHook(true);
    errno = savedErrno;
}

constexpr std::size_t memoryReserveBytes = 256 * 1024;
constexpr char allocationPlace[] = "allocating host memory";

// operator new's handler: instead of std::bad_alloc (which would end the
// process through std::terminate, leaving the temporary chart and the
// terminal as they were) the run-time error stop. Out of memory again while
// stopping, it ends without anything that allocates.
void onAllocationFailure() {
    if (runtime.memoryReserve != nullptr) {
        std::free(runtime.memoryReserve);
        runtime.memoryReserve = nullptr;
        runtimeError(errHeapExhausted, allocationPlace);
    }
    {
        SignalHold hold;
        removePendingTempFiles();
        runHooksNow();
    }
    // Nobody to tell (or nobody reading): the exit code says it.
    static constexpr char line[] = "Runtime error 203 at allocating host memory\n";
    terminal::writeError(std::string_view(line, sizeof line - 1));
    writeOutOfMemoryFailure();
    std::_Exit(errHeapExhausted);
}

}  // namespace

TimeOfDay timeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TimeOfDay{static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                     static_cast<unsigned>(local.tm_sec)};
}

CalendarDate today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CalendarDate{static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                        static_cast<unsigned>(local.tm_mday)};
}

void addExitHook(ExitHook hook) {
    SignalHold hold;
    if (runtime.hookCount < static_cast<std::sig_atomic_t>(runtime.hooks.size())) {
        runtime.hooks[static_cast<std::size_t>(runtime.hookCount)] = hook;
        runtime.hookCount = runtime.hookCount + 1;
    }
}

void removeExitHook(ExitHook hook) {
    SignalHold hold;
    int kept = 0;
    for (int i = 0; i < runtime.hookCount; ++i) {
        ExitHook h = runtime.hooks[static_cast<std::size_t>(i)];
        if (h != hook) runtime.hooks[static_cast<std::size_t>(kept++)] = h;
    }
    runtime.hookCount = kept;
}

void runExitHooks() {
    SignalHold hold;
    runHooksNow();
}

void setStopHandler(StopHandler handler) {
    runtime.stopHandler = handler;
}

// The console text goes out first, with the signals free: a signal while
// that waits on a full pipe still ends the run. The clean-up itself runs
// with them held off, so a signal cannot cut it short.
void exitProgram(int code) {
    console::flush();
    {
        SignalHold hold;
        removePendingTempFiles();
        runHooksNow();
    }
    console::flush();
    finishRunReport(code);
    endProcess(code);
}

namespace {

[[noreturn]] void stopWithError(int code, std::string_view place, const FileError* failure) {
    console::flush();
    {
        SignalHold hold;
        removePendingTempFiles();
        runHooksNow();
    }
    console::flush();
    std::fflush(stdout);
    // The place names host and DOS paths: control bytes in it are shown as
    // their glyphs, as on the screen, and a NUL does not end the line.
    std::string line = "Runtime error " + std::to_string(code) + " at " + cp437ToUtf8(place, true) + "\n";
    std::fflush(stderr);
    terminal::writeError(line);
    reportRuntimeFailure(code, place, failure);
    endProcess(code);
}

}  // namespace

void runtimeError(int code, std::string_view place) { stopWithError(code, place, nullptr); }

void runtimeError(const FileError& error, std::string_view place) { stopWithError(error.number, place, &error); }

void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open, so the new one is `fd` itself.
        int opened = seam::uncounted::openNullDevice(fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) std::_Exit(errAccessDenied);  // no safe way on: any file could become fd
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void installAllocationFailureStop() {
    if (runtime.memoryReserve == nullptr) runtime.memoryReserve = std::malloc(memoryReserveBytes);
    std::set_new_handler(onAllocationFailure);
}

void installSignalHandlers() {
    SignalHold hold;  // the handled set changes below
    const bool first = !runtime.handlersInstalled;
    runtime.handlersInstalled = true;
    if (first) {
        stack_t stack{};
        stack.ss_sp = alternateStack.data();
        stack.ss_size = alternateStack.size();
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action{};
    action.sa_handler = onSignal;
    action.sa_flags = SA_ONSTACK;
    sigfillset(&action.sa_mask);
    auto install = [&](int signo) {
        struct sigaction found{};
        if (sigaction(signo, nullptr, &found) != 0) return;
        // Ignored by whoever started us (nohup, a background job): stays so.
        if (found.sa_handler == SIG_IGN) return;
        if (sigaction(signo, &action, nullptr) != 0) return;
        sigaddset(&runtime.handled, signo);
    };
    for (int signo : endingSignals) install(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) install(signo);
    for (int signo : faultSignals) install(signo);
    // Ctrl-Z and the continue after it. Interrupted calls resume (SA_RESTART):
    // a stop in the middle of a read is no failure.
    struct sigaction found{};
    if (sigaction(SIGTSTP, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) {
        struct sigaction stop{};
        stop.sa_handler = onTerminalStop;
        stop.sa_flags = SA_ONSTACK | SA_RESTART;
        // SIGCONT is held too: its handler runs once this one has returned.
        sigfillset(&stop.sa_mask);
        runtime.stopAction = stop;
        if (sigaction(SIGTSTP, &stop, nullptr) == 0) sigaddset(&runtime.handled, SIGTSTP);
        struct sigaction resume{};
        resume.sa_handler = onContinue;
        resume.sa_flags = SA_ONSTACK | SA_RESTART;
        sigfillset(&resume.sa_mask);
        sigaction(SIGCONT, &resume, nullptr);
    }
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool endingOnSignal() { return runtime.endingSignal != 0; }

void setSuspendHook(SuspendHook hook) {
    SignalHold hold;
    runtime.suspendHook = hook;
}

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]));

void waitForEndingSignal() {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    for (int signo = 1; signo < NSIG; ++signo)
        if (sigismember(&runtime.handled, signo) == 1) sigdelset(&mask, signo);
    for (;;) sigsuspend(&mask);
}

SignalHold::SignalHold() : saved_{} {
    sigset_t* saved = reinterpret_cast<sigset_t*>(saved_);
    sigprocmask(SIG_BLOCK, &runtime.handled, saved);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr); }

}  // namespace platform
