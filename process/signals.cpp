#include "process/signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "files/temp_registry.h"
#include "host/signal_hold.h"
#include "process/run_report.h"

namespace process {
namespace {

// The exit hooks and the signal state are the process's own: a signal
// handler reaches them wherever the run stands, so they live here. The hook
// list is a fixed array the handler can walk without allocating; it changes
// only with the signals held off.
struct SignalState {
    std::array<ExitHook, 8> hooks{};
    volatile std::sig_atomic_t hookCount = 0;
    volatile std::sig_atomic_t endingSignal = 0;  // the signal being handled, else 0
    bool handlersInstalled = false;
    SuspendHook suspendHook = nullptr;
    struct sigaction stopAction{};  // the SIGTSTP handler, put back after the stop
};
constinit SignalState signals{};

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
    while (signals.hookCount > 0) {
        const int last = signals.hookCount - 1;
        ExitHook hook = signals.hooks[static_cast<std::size_t>(last)];
        signals.hookCount = last;
        hook();
    }
}

// Runs with every other signal blocked (sa_mask): removes the temporary
// files, runs the hooks (port, terminal), then lets the signal end the
// process with its default action. Nothing here allocates, locks or waits on
// buffered output.
extern "C" void onSignal(int signo) {
    signals.endingSignal = signo;
    files::removePendingTempFiles();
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
    std::_Exit(128 + signo);  // not reached: every handled signal ends the process
}

// Ctrl-Z: the terminal is handed back, then the process stops as SIGTSTP's
// default does; SIGCONT lets the raise below return. All other signals are
// held meanwhile (sa_mask), so a signal sent to the stopped process is
// handled once it runs again.
extern "C" void onTerminalStop(int) {
    const int savedErrno = errno;
    if (signals.suspendHook != nullptr) signals.suspendHook(false);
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
    sigaction(SIGTSTP, &signals.stopAction, nullptr);
    errno = savedErrno;
}

// SIGCONT, after a stop (fg, bg) or sent on its own: the hook sets the
// terminal up again when the process has it in the foreground.
extern "C" void onContinue(int) {
    const int savedErrno = errno;
    if (signals.suspendHook != nullptr) signals.suspendHook(true);
    errno = savedErrno;
}

}  // namespace

void addExitHook(ExitHook hook) {
    host::SignalHold hold;
    if (signals.hookCount < static_cast<std::sig_atomic_t>(signals.hooks.size())) {
        signals.hooks[static_cast<std::size_t>(signals.hookCount)] = hook;
        signals.hookCount = signals.hookCount + 1;
    }
}

void removeExitHook(ExitHook hook) {
    host::SignalHold hold;
    int kept = 0;
    for (int i = 0; i < signals.hookCount; ++i) {
        ExitHook h = signals.hooks[static_cast<std::size_t>(i)];
        if (h != hook) signals.hooks[static_cast<std::size_t>(kept++)] = h;
    }
    signals.hookCount = kept;
}

void runExitHooks() {
    host::SignalHold hold;
    runHooksNow();
}

void installSignalHandlers() {
    host::SignalHold hold;  // the handled set changes below
    const bool first = !signals.handlersInstalled;
    signals.handlersInstalled = true;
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
        host::addHandledSignal(signo);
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
        signals.stopAction = stop;
        if (sigaction(SIGTSTP, &stop, nullptr) == 0) host::addHandledSignal(SIGTSTP);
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

bool endingOnSignal() { return signals.endingSignal != 0; }

void setSuspendHook(SuspendHook hook) {
    host::SignalHold hold;
    signals.suspendHook = hook;
}

}  // namespace process
